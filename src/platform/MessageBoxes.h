#pragma once
// Every message box of the program goes through this interface, so tests can
// answer them and read what was asked.
#include <string>
#include <vector>

namespace vornix {

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct BoxRequest {
    std::string caption = "信息：";
    std::string text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    // Reminder and close confirmation: above every other window, no owner.
    bool topmost = false;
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
