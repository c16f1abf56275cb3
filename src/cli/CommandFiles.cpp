/*
 * File and stream helpers for the task commands. They resolve a file name against the caller's
 * working folder, read bounded input from a regular file or an open stream, and replace a file in
 * one step. Each one reports failure through false plus one line of error text that carries the
 * system's reason.
 */
#include "cli/CommandFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/SystemErrorText.h"

namespace vornix {

namespace {

// Owns a heap int so that every early return closes the descriptor; a failed open (-1) only frees
// the int.
struct FdCloser {
    void operator()(int* fd) const
    {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using Fd = std::unique_ptr<int, FdCloser>;

// Reads errno at the moment of the call, so it must run straight after the failing call, before
// anything else can change errno.
std::string Reason()
{
    return SystemErrorText(errno);
}

}  // namespace

bool ResolveCommandPath(const std::string& name, const std::filesystem::path& workingDirectory,
                        std::filesystem::path& out, std::string& error)
{
    std::filesystem::path p(name);
    // Absolute names ignore the working folder; lexically_normal folds "." and ".." without
    // touching the disk, e.g. "/a/./b/../c" becomes "/a/c".
    if (p.is_absolute()) {
        out = p.lexically_normal();
        return true;
    }
    // A relative name needs an absolute folder to join onto; an empty folder or a relative one is
    // refused.
    if (workingDirectory.empty() || !workingDirectory.is_absolute()) {
        error = "文件名“" + name + "”是相对路径，但不知道从哪个文件夹算起";
        return false;
    }
    out = (workingDirectory / p).lexically_normal();
    return true;
}

bool ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out,
                   std::string& error)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    Fd fd(new int(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
    if (*fd < 0) {
        error = "无法打开“" + path.string() + "”：" + Reason();
        return false;
    }
    struct stat st {};
    // Directories, FIFOs and devices are refused after the open but before any read.
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "“" + path.string() + "”不是普通文件";
        return false;
    }
    // The size is checked up front, and a file of exactly maxBytes passes this check.
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = "“" + path.string() + "”太大（最多 " + std::to_string(maxBytes) + " 字节）";
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(*fd, buf, sizeof buf);
        if (n < 0) {
            // A read cut short by a signal is retried rather than reported as an error.
            if (errno == EINTR)
                continue;
            error = "读取“" + path.string() + "”失败：" + Reason();
            return false;
        }
        // End of file means success; out then holds every byte read.
        if (n == 0)
            return true;
        // The file may grow while it is read.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = "“" + path.string() + "”太大（最多 " + std::to_string(maxBytes) + " 字节）";
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool ReadStream(int fd, const std::string& name, std::size_t maxBytes, std::string& out, std::string& error)
{
    out.clear();
    char buf[65536];
    for (;;) {
        // Never more than one byte past the limit: that byte is the refusal.
        const std::size_t room = std::min(sizeof buf, maxBytes + 1 - out.size());
        const ssize_t n = ::read(fd, buf, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "读取" + name + "失败：" + Reason();
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
        // On refusal the partial data is discarded, so the caller never sees a truncated input.
        if (out.size() > maxBytes) {
            out.clear();
            error = name + "太大（最多 " + std::to_string(maxBytes) + " 字节）";
            return false;
        }
    }
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    // A new file is readable by the user only: notes may be private.
    std::error_code ec;
    // Mode 0600 applies to a newly made file; the atomic write leaves either the old file or the
    // whole new one.
    if (WriteFileAtomically(path, bytes, 0600, &ec))
        return true;
    error = "无法写入“" + path.string() + "”：" + SystemErrorText(ec);
    return false;
}

}  // namespace vornix
