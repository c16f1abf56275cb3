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
};

}  // namespace vornix
