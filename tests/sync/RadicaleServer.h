/*
 * Runs a real CalDAV server process for one test on a loopback port, keeping its store, log and
 * optional user file in a temporary folder the object owns. The constructor starts it and the
 * destructor stops it. Stop and Start may be called in between to take the server down and bring
 * it back, and because port_ and dir_ outlive a stop, the restarted server has the same address
 * and data. Start builds the command line, spawns the process with its output appended to a log,
 * then polls with TCP connects until the port accepts or the child exits.
 */
#pragma once
// A real CalDAV server for one test: Radicale on 127.0.0.1 and a free port,
// storing into a folder of the test's own, stopped (and waited for) at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TempDir.h"

extern char** environ;

namespace vornix::test {

// Checked by Installed, so tests can skip when the file is not executable, and spawned directly by
// Start.
inline constexpr char kRadicale[] = "/usr/bin/radicale";

class RadicaleServer {
public:
    // Start's result is dropped here; callers learn whether it worked from Running.
    RadicaleServer() { Start(); }
    // With passwords: "user:password" lines (htpasswd, plain).
    explicit RadicaleServer(const std::string& users) : users_(users) { Start(); }
    ~RadicaleServer() { Stop(); }
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    static bool Installed() { return ::access(kRadicale, X_OK) == 0; }
    // pid_ is set only after a successful spawn, and reset to -1 once the child has been stopped
    // or has exited on its own.
    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    // A collection of `user` (created by the client with MKCALENDAR).
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Ends the server (a server going down); Start brings it back on the same port and store.
    void Stop()
    {
        // This guard makes Stop safe to repeat, so the destructor does nothing after an explicit
        // Stop.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    bool Start()
    {
        // Refuses to spawn a second process over one that is still tracked.
        if (!Installed() || pid_ > 0)
            return false;
        // A port is picked only on the first Start, so a restart keeps the URLs already handed out
        // by Url.
        if (port_ == 0)
            port_ = FreePort();
        const std::string hosts = "127.0.0.1:" + std::to_string(port_);
        const std::string store = (dir_.Dir() / "store").string();
        const std::string log = (dir_.Dir() / "radicale.log").string();
        std::vector<std::string> args = {kRadicale, "--config", "", "--server-hosts", hosts,
                                         "--rights-type", "owner_only", "--storage-filesystem-folder", store};
        if (users_.empty()) {
            args.insert(args.end(), {"--auth-type", "none"});
        } else {
            const std::string file = (dir_.Dir() / "users").string();
            // The user lines are written verbatim, replacing the file on each Start.
            std::ofstream(file) << users_;
            args.insert(args.end(), {"--auth-type", "htpasswd", "--auth-htpasswd-filename", file,
                                     "--auth-htpasswd-encryption", "plain"});
        }
        // argv points into the strings held by args, so args must stay alive until posix_spawn
        // returns.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is opened in append mode, so output from each restart is added to the same
        // log.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // stderr is made a copy of stdout, sending both to the log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, kRadicale, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return false;
        pid_ = pid;
        // Waits until it accepts connections (or has ended).
        for (int i = 0; i < 600; ++i) {
            if (Accepts())
                return true;
            int status = 0;
            // A child that has already exited, for example on a bad option, is reaped here so the
            // loop stops waiting at once.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // After a timeout pid_ is still set, so Stop or the destructor still ends the process.
        return false;
    }

    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back
    // before the socket is closed.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    // A successful connect to the loopback port is taken as the server listening.
    bool Accepts() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    // The folder lives as long as the object, so the store survives a Stop and Start.
    TempDir dir_{"vornix-radicale"};
    std::string users_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vornix::test
