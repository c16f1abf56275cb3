#pragma once
// Opens what a task names: a document or folder in its program, a web address
// in the browser, a program by starting it.
#include <string>

namespace vornix {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Never waits for the opened program; failures are silent.
    virtual void Open(const std::string& item) = 0;
    // False for an item that names nothing to be found now: no such file or
    // folder, no program of that name, and no web address.
    virtual bool CanFind(const std::string& /*item*/) const { return true; }
};

}  // namespace vornix
