#pragma once
// Every message box of the program goes through this interface, so tests can
// answer them and read what was asked.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vornix {

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// Takes a box down from another thread (a countdown ran out): its Ask returns
// as if no button was used, and a click that comes later is no answer.
class BoxCloser {
public:
    void Close()
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        if (hook_)
            hook_();
    }
    bool Closed() const
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // For the boxes: what Close does while the box is up (run at once when it
    // was closed before). Runs under a lock: it must not block. Cleared with
    // nullptr before the box goes.
    void OnClose(std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
        if (closed_ && hook_)
            hook_();
    }

private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::function<void()> hook_;
};

struct BoxRequest {
    std::string caption = "信息：";
    std::string text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    // Reminder and close confirmation: above every other window, no owner.
    bool topmost = false;
    // Yes/No: No is the default button, so a stray Enter refuses.
    bool noByDefault = false;
    // Shown without taking the keyboard from the window the user types in.
    bool keepFocus = false;
    // Set: the box can be taken down by another thread.
    std::shared_ptr<BoxCloser> closer;
};

// A reminder: the box, the task's notes (a desktop notification shows them
// as its body) and the snooze lengths offered, in minutes, the one used last
// first; none offered when empty.
struct ReminderRequest {
    BoxRequest box;
    std::string notes;
    std::vector<int> snoozeMinutes;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and blocks the calling thread until it is answered. Called
    // from a worker thread, the GUI thread stays free and several boxes can be
    // open at once, each worker waiting for its own answer.
    virtual BoxAnswer Ask(const BoxRequest& request) = 0;
    // A reminder, blocking like Ask. The minutes chosen to put it off for, or
    // 0 when it was closed as done. Boxes without a snooze button show it plain.
    virtual int AskReminder(const ReminderRequest& request)
    {
        Ask(request.box);
        return 0;
    }
};

}  // namespace vornix
