#pragma once
// Opens items without a shell: an executable file is started directly, anything
// else (documents, folders, web addresses) goes to xdg-open.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HeldFile.h"
#include "platform/OwnedThreads.h"
#include "platform/ShellOpener.h"

namespace vornix {

class SystemShellOpener final : public ShellOpener {
public:
    // Held programs are started from memory files made by createMemoryFile
    // (empty: the system's).
    explicit SystemShellOpener(MemoryFileCreator createMemoryFile = {});
    void Open(const std::string& item) override;
    // The system's reason when the program could not be started.
    std::string TryOpen(const std::string& item) override;
    // xdg-open ending with an error is told here, the reason in words.
    void SetFailureOut(OpenFailureOut out) override;
    bool CanFind(const std::string& item) const override;
    bool OpenHeld(const HeldFile& file, const std::string& savedAs) override;

    // The argument vector Open would start for an item; empty when there is
    // nothing to start (an empty item).
    static std::vector<std::string> CommandFor(const std::string& item);

    // Shared with the waiting threads, which may outlive a listener.
    struct FailureRoute;

private:
    MemoryFileCreator createMemoryFile_;
    std::shared_ptr<FailureRoute> failures_;
    OwnedThreads reapers_;  // one per started child, until it ends or we do
};

// Starts argv[0] (searched on PATH when it has no "/") with the given
// arguments in a session of its own and returns at once; a waiting thread
// owned by reapers reaps it so no zombie is left, and lets go of it when
// reapers stop. The child's pid, or -1 if it could not start.
int SpawnDetached(const std::vector<std::string>& argv, OwnedThreads& reapers);
// The same with reaping threads of this file's own, for callers without an
// opener.
int SpawnDetached(const std::vector<std::string>& argv);

// Runs the reaping body somewhere; throws std::system_error when no thread
// can be made (the child is then reaped by a later start).
using ReaperStarter = std::function<void(std::function<void()> body)>;
int SpawnDetached(const std::vector<std::string>& argv, const ReaperStarter& startReaper);

// Starts the program whose bytes the descriptor holds (a sealed memory file)
// through /proc/self/fd, never by a name on disk; argv[0] is only its name.
int SpawnDetachedFromDescriptor(int programFd, const std::vector<std::string>& argv, OwnedThreads& reapers);

}  // namespace vornix
