#pragma once
// Opens what a task names: a document or folder in its program, a web address
// in the browser, a program by starting it.
#include <functional>
#include <string>

namespace vornix {

class HeldFile;

// An item, and in words why its opening failed after it had started.
using OpenFailureOut = std::function<void(const std::string& item, const std::string& why)>;

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Never waits for the opened program.
    virtual void Open(const std::string& item) = 0;
    // Open, and why the item could not be started: "" when it was (or when
    // the opener cannot tell).
    virtual std::string TryOpen(const std::string& item)
    {
        Open(item);
        return {};
    }
    // Where openings that fail after they started are told, from any thread;
    // one listener, none after {}; a call under way ends before this returns.
    virtual void SetFailureOut(OpenFailureOut /*out*/) {}
    // False for an item that names nothing to be found now: no such file or
    // folder, no program of that name, and no web address.
    virtual bool CanFind(const std::string& /*item*/) const { return true; }
    // A checked file, from the bytes held rather than whatever is now under
    // its name: a program is started from a sealed copy in memory (or, where
    // memory files may not be started, from a private copy), anything else
    // opened as a private copy named like savedAs. False when it could
    // not be started or handed on (the caller tells the user); opens nothing
    // unless an opener knows how.
    virtual bool OpenHeld(const HeldFile& /*file*/, const std::string& /*savedAs*/) { return false; }
};

}  // namespace vornix
