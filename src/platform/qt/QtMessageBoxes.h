#pragma once
// The real message boxes. From the GUI thread a box runs modally; from a worker
// the box is shown on the GUI thread without blocking it, and only the worker
// waits for its answer, so several boxes can be open at once.
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MessageBoxes.h"

class QMessageBox;

namespace vornix {

class QtMessageBoxes final : public QObject, public MessageBoxes {
    Q_OBJECT
public:
    // Must be created on the GUI thread.
    explicit QtMessageBoxes(QObject* parent = nullptr);
    // Answers every box still open (No, or OK) so no worker waits forever.
    ~QtMessageBoxes() override;

    BoxAnswer Ask(const BoxRequest& request) override;
    // The box with a "稍后提醒" button per length offered.
    int AskReminder(const ReminderRequest& request) override;

    // Program end: answers every open box (No, or OK), those open on the GUI
    // thread too, and every later request at once, so no worker is left
    // waiting. Called on quit by itself.
    void Shutdown();

    // Boxes currently shown for workers (tests answer them).
    std::vector<QMessageBox*> OpenBoxes() const;

private:
    struct Pending;
    BoxAnswer Show(const BoxRequest& request, const std::vector<int>& snooze, int* minutes);
    void ShowForWorker(std::shared_ptr<Pending> pending);
    static void Finish(const std::shared_ptr<Pending>& pending, BoxAnswer answer);
    // Finish, and the box is no longer listed.
    void Forget(const std::shared_ptr<Pending>& pending, BoxAnswer answer);
    void MoveOffOtherBoxes(QMessageBox* box);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Pending>> pending_;
    std::vector<QPointer<QMessageBox>> modal_;  // open on the GUI thread; that thread only
    bool shutDown_ = false;
};

// Builds the box for a request (not shown): caption, text, icon, buttons, flags.
QMessageBox* CreateMessageBox(const BoxRequest& request);
// Adds a snooze button per length (the first "稍后提醒 N 分钟", then "N 分钟").
void AddSnoozeButtons(QMessageBox* box, const std::vector<int>& minutes);
// The length of the snooze button that closed the box, 0 for any other way.
int SnoozeChosen(QMessageBox* box);

}  // namespace vornix
