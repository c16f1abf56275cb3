#pragma once
// Opens items without a shell: an executable file is started directly, anything
// else (documents, folders, web addresses) goes to xdg-open.
#include <functional>
#include <string>
#include <vector>

#include "platform/ShellOpener.h"

namespace vornix {

class SystemShellOpener final : public ShellOpener {
public:
    void Open(const std::string& item) override;
    bool CanFind(const std::string& item) const override;

    // The argument vector Open would start for an item; empty when there is
    // nothing to start (an empty item).
    static std::vector<std::string> CommandFor(const std::string& item);
};

// Starts argv[0] (searched on PATH when it has no "/") with the given
// arguments in a session of its own and returns at once; a waiting thread
// reaps it so no zombie is left. The child's pid, or -1 if it could not start.
int SpawnDetached(const std::vector<std::string>& argv);

// Runs a body on a detached thread of its own; throws std::system_error when
// no thread can be made.
using DetachedStarter = std::function<void(std::function<void()> body)>;
void StartDetachedThread(std::function<void()> body);

// SpawnDetached with the reaping thread started by startReaper.
int SpawnDetached(const std::vector<std::string>& argv, const DetachedStarter& startReaper);

}  // namespace vornix
