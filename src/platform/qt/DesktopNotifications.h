#pragma once
// Reminders as the desktop's own notifications (org.freedesktop.Notifications)
// with "稍后提醒" and "知道了" actions. Every other box, and a reminder when no
// server answers or it offers no actions, goes to the boxes underneath, so no
// reminder is lost, also when the server ends or another takes its place.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MessageBoxes.h"

namespace vornix {

class DesktopNotifications final : public QObject, public MessageBoxes {
    Q_OBJECT
public:
    // Must be created on the GUI thread; `boxes` must outlive it.
    DesktopNotifications(MessageBoxes& boxes, QDBusConnection bus, QObject* parent = nullptr);
    // Answers every reminder still waiting (as done).
    ~DesktopNotifications() override;

    // Off: every reminder is a box, as without this layer.
    void SetEnabled(bool on);
    bool Enabled() const;

    BoxAnswer Ask(const BoxRequest& request) override;
    // From a worker: sends the notification and waits for its action or its
    // closing. From the GUI thread it is always the box (nothing may block there).
    int AskReminder(const ReminderRequest& request) override;

    // Reminders sent and not answered yet.
    std::size_t Waiting() const;

    // Program end: every waiting reminder counts as done.
    void Shutdown();

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnNotificationClosed(uint id, uint reason);
    void OnServerOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    struct Pending;
    void Send(std::shared_ptr<Pending> pending);
    void Resolve(const std::shared_ptr<Pending>& pending, bool fallback, int minutes);
    std::shared_ptr<Pending> Take(uint id);

    MessageBoxes& boxes_;
    QDBusConnection bus_;
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    bool shutDown_ = false;
    std::map<uint, std::shared_ptr<Pending>> shown_;  // GUI thread
    // The server's unique name once it changed (GUI thread): a notification
    // shown by another one is shown again.
    QString owner_;
    bool ownerKnown_ = false;
    std::vector<std::shared_ptr<Pending>> waiting_;   // sent, no id yet
};

// Escapes &, < and > for a server that reads the body as markup.
QString NotificationBodyText(const QString& plain, bool markup);

}  // namespace vornix
