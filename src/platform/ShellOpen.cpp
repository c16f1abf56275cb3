#include "platform/ShellOpen.h"

#include "platform/HeldFile.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace vornix {

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A program named without a directory, found on PATH as the shell would.
std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = colon > start ? dirs.substr(start, colon - start) : std::string(".");
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = colon + 1;
    }
    return {};
}

bool StartsWithWww(const std::string& item)
{
    if (item.size() < 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (item[i] != 'w' && item[i] != 'W')
            return false;
    return item[3] == '.';
}

// Children whose reaping thread could not be made; every later start reaps
// those that have ended, so none stays a zombie for long.
std::mutex unreapedMutex;
std::vector<pid_t> unreaped;

void ReapEndedOrphans()
{
    std::lock_guard lock(unreapedMutex);
    std::erase_if(unreaped, [](pid_t pid) {
        int status = 0;
        pid_t rc;
        while ((rc = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        return rc != 0;  // ended (reaped now) or no longer ours
    });
}

// "http:", "mailto:", "file:": a scheme of two letters or more, so that a
// Windows path ("C:\…") is no address.
bool HasUrlScheme(const std::string& item)
{
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = item[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (i > 0 && (digit || c == '+' || c == '-' || c == '.'))))
            return false;
    }
    return true;
}

}  // namespace

bool SystemShellOpener::CanFind(const std::string& item) const
{
    if (item.empty() || Exists(item) || StartsWithWww(item) || HasUrlScheme(item))
        return true;
    return !FindOnPath(item).empty();
}

std::vector<std::string> SystemShellOpener::CommandFor(const std::string& item)
{
    if (item.empty())
        return {};
    if (IsExecutableFile(item)) {
        // A bare name would be looked up on PATH; the file meant is this one.
        return {item.find('/') == std::string::npos ? "./" + item : item};
    }
    if (!Exists(item)) {
        if (std::string found = FindOnPath(item); !found.empty())
            return {found};
        // The browser takes "www.…" as a web address; xdg-open needs the scheme.
        if (StartsWithWww(item))
            return {"xdg-open", "http://" + item};
    }
    return {"xdg-open", item};
}

bool SystemShellOpener::OpenHeld(const HeldFile& file, const std::string& savedAs)
{
    std::string name = std::filesystem::path(savedAs).filename().string();
    if (file.IsProgram()) {
        if (name.empty())
            name = "program";
        const int program = file.SealedCopy(createMemoryFile_);
        if (program >= 0) {
            const int pid = SpawnDetachedFromDescriptor(program, {name}, reapers_);
            ::close(program);
            if (pid > 0)
                return true;
        }
        // Where memory files may not be started (vm.memfd_noexec), a private
        // copy of the checked bytes is.
        const std::filesystem::path copy = file.PrivateCopy(name);
        if (copy.empty()) {
            LogWarning(LogArea::Open, "not started, its checked bytes could not be held: " + savedAs);
            return false;
        }
        return SpawnDetached({copy.string()}, reapers_) > 0;
    }
    // The opener and the program it picks read the file by name: they get a
    // copy no one else can reach, named like the saved file for its type.
    const std::filesystem::path copy = file.PrivateCopy(name);
    if (copy.empty()) {
        LogWarning(LogArea::Open, "not opened, its checked bytes could not be copied: " + savedAs);
        return false;
    }
    return SpawnDetached({"xdg-open", copy.string()}, reapers_) > 0;
}

void SystemShellOpener::Open(const std::string& item)
{
    TryOpen(item);
}

struct SystemShellOpener::FailureRoute {
    std::mutex mutex;
    OpenFailureOut out;

    void Tell(const std::string& item, const std::string& why)
    {
        std::lock_guard lock(mutex);
        if (!out)
            return;
        try {
            out(item, why);
        } catch (...) {
            // The listener's trouble is not the waiting thread's.
        }
    }
};

SystemShellOpener::SystemShellOpener(MemoryFileCreator createMemoryFile)
    : createMemoryFile_(std::move(createMemoryFile)), failures_(std::make_shared<FailureRoute>())
{
}

void SystemShellOpener::SetFailureOut(OpenFailureOut out)
{
    std::lock_guard lock(failures_->mutex);
    failures_->out = std::move(out);
}

namespace {

constexpr int kReapPollMs = 100;

// xdg-open's exit codes, as the user is told them.
std::string OpenerExitText(int code)
{
    switch (code) {
    case 2:
        return "找不到该文件";
    case 3:
        return "找不到打开它的程序";
    case 4:
        return "打开它的程序出错";
    default:
        return "xdg-open 退出码 " + std::to_string(code);
    }
}

void KeepForLater(pid_t pid)
{
    std::lock_guard lock(unreapedMutex);
    unreaped.push_back(pid);
}

// Waits for the child. With a stop flag it looks again every so often, and a
// child still running when the flag is set is left to a later start's reaping.
void Reap(pid_t pid, bool opener, const std::string& item, const StopFlag* stop,
          SystemShellOpener::FailureRoute* route = nullptr)
{
    int status = 0;
    pid_t rc = 0;
    for (;;) {
        rc = ::waitpid(pid, &status, stop ? WNOHANG : 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc != 0)
            break;
        if (stop->WaitFor(kReapPollMs)) {
            KeepForLater(pid);
            return;
        }
    }
    if (rc == pid && opener && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        LogWarning(LogArea::Open, "xdg-open could not open " + item + " (exit code " +
                                      std::to_string(WEXITSTATUS(status)) + ")");
        if (route)
            route->Tell(item, OpenerExitText(WEXITSTATUS(status)));
    }
}

// The descriptor a program held in memory has in its child, and the name the
// child starts it by.
constexpr int kProgramFd = 3;
constexpr const char* kProgramPath = "/proc/self/fd/3";

// Starts the child; its pid, or -1. With a program descriptor, that file is
// started (argv[0] is then only its name), else argv[0] found on PATH.
pid_t Spawn(const std::vector<std::string>& argv, int programFd = -1, std::string* why = nullptr)
{
    if (argv.empty() || argv[0].empty())
        return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 onto itself would leave close-on-exec set: the program's copy must
    // come from a higher number.
    const bool fromDescriptor = programFd >= 0;
    int moved = -1;
    if (fromDescriptor && programFd <= kProgramFd)
        programFd = moved = ::fcntl(programFd, F_DUPFD_CLOEXEC, kProgramFd + 1);
    if (programFd > kProgramFd) {
        // Left open across exec: a script's interpreter reads it by that name.
        posix_spawn_file_actions_adddup2(&actions, programFd, kProgramFd);
        posix_spawn_file_actions_addclosefrom_np(&actions, kProgramFd + 1);
    } else {
        // Our own descriptors (database, sockets) are none of the child's business.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }

    ReapEndedOrphans();
    pid_t pid = -1;
    int rc = EBADF;
    if (!fromDescriptor)
        rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    else if (programFd > kProgramFd)
        rc = posix_spawn(&pid, kProgramPath, &actions, &attr, args.data(), environ);
    if (moved >= 0)
        ::close(moved);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        LogWarning(LogArea::Open, "cannot start " + argv[0] + ": " + std::strerror(rc));
        if (why)
            *why = std::strerror(rc);
        return -1;
    }

    return pid;
}

}  // namespace

// The child may run for hours (a browser); one small thread waits for it. The
// child runs either way: without that thread it is reaped later, and the
// caller carries on with what it had still to do. xdg-open says by its exit
// code whether it found something to open with.
int SpawnDetached(const std::vector<std::string>& argv, OwnedThreads& reapers)
{
    return SpawnDetachedFromDescriptor(-1, argv, reapers);
}

namespace {

int SpawnAndReap(int programFd, const std::vector<std::string>& argv, OwnedThreads& reapers, std::string* why,
                 std::shared_ptr<SystemShellOpener::FailureRoute> route = nullptr)
{
    const pid_t pid = Spawn(argv, programFd, why);
    if (pid < 0)
        return -1;
    const bool opener = programFd < 0 && argv[0] == "xdg-open";
    try {
        if (!reapers.Start([pid, opener, item = argv.back(), route](const StopFlag& stop) {
                Reap(pid, opener, item, &stop, route.get());
            }))
            KeepForLater(pid);
    } catch (const std::exception&) {
        KeepForLater(pid);
    }
    return pid;
}

}  // namespace

int SpawnDetachedFromDescriptor(int programFd, const std::vector<std::string>& argv, OwnedThreads& reapers)
{
    return SpawnAndReap(programFd, argv, reapers, nullptr);
}

std::string SystemShellOpener::TryOpen(const std::string& item)
{
    const std::vector<std::string> argv = CommandFor(item);
    if (argv.empty())
        return {};
    std::string why;
    if (SpawnAndReap(-1, argv, reapers_, &why, failures_) < 0 && why.empty())
        why = "cannot start";
    return why;
}

int SpawnDetached(const std::vector<std::string>& argv)
{
    static OwnedThreads reapers;
    return SpawnDetached(argv, reapers);
}

int SpawnDetached(const std::vector<std::string>& argv, const ReaperStarter& startReaper)
{
    const pid_t pid = Spawn(argv);
    if (pid < 0)
        return -1;
    const bool opener = argv[0] == "xdg-open";
    try {
        startReaper([pid, opener, item = argv.back()] { Reap(pid, opener, item, nullptr); });
    } catch (const std::exception&) {
        KeepForLater(pid);
    }
    return pid;
}

}  // namespace vornix
