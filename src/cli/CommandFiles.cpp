#include "cli/CommandFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vornix {

namespace {

struct FdCloser {
    void operator()(int* fd) const
    {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using Fd = std::unique_ptr<int, FdCloser>;

std::string Reason()
{
    return std::strerror(errno);
}

}  // namespace

bool ResolveCommandPath(const std::string& name, const std::filesystem::path& workingDirectory,
                        std::filesystem::path& out, std::string& error)
{
    std::filesystem::path p(name);
    if (p.is_absolute()) {
        out = p.lexically_normal();
        return true;
    }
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
    Fd fd(new int(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
    if (*fd < 0) {
        error = "无法打开“" + path.string() + "”：" + Reason();
        return false;
    }
    struct stat st {};
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "“" + path.string() + "”不是普通文件";
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = "“" + path.string() + "”太大（最多 " + std::to_string(maxBytes) + " 字节）";
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(*fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "读取“" + path.string() + "”失败：" + Reason();
            return false;
        }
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

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    std::string pattern = path.string() + ".XXXXXX";
    Fd fd(new int(::mkstemp(pattern.data())));
    if (*fd < 0) {
        error = "无法写入“" + path.string() + "”：" + Reason();
        return false;
    }
    // mkstemp leaves the file readable by the user only: notes may be private.
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(*fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(*fd) == 0;
    if (ok && ::rename(pattern.c_str(), path.c_str()) == 0)
        return true;
    error = "无法写入“" + path.string() + "”：" + Reason();
    ::unlink(pattern.c_str());
    return false;
}

}  // namespace vornix
