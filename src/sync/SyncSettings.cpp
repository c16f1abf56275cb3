/*
 * Reads the sync settings from a profile file's sync section and the password from a file named by
 * an environment variable. The password file is accepted only if it is a regular file, owned by
 * the effective user, closed to group and others, and at most 4096 bytes. Its trailing line breaks
 * are removed.
 */
#include "sync/SyncSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "platform/ProfileFile.h"

namespace vornix {

namespace {

constexpr std::size_t kPasswordMaxBytes = 4096;

}  // namespace

SyncSettings ReadSyncSettings(const std::filesystem::path& settingsFile)
{
    const ProfileFile file = ProfileFile::Load(settingsFile);
    SyncSettings s;
    s.address = file.Get(kSyncSection, "地址", "");
    s.user = file.Get(kSyncSection, "用户", "");
    const std::string minutes = file.Get(kSyncSection, "间隔分钟", "");
    int value = 0;
    const auto [end, ec] = std::from_chars(minutes.data(), minutes.data() + minutes.size(), value);
    // Only a value made entirely of digits that is not negative counts: "15" gives 15, while
    // "15m", "-5" or an empty value leave the default. Values above kSyncMaxMinutes are held at
    // that maximum.
    if (!minutes.empty() && ec == std::errc() && end == minutes.data() + minutes.size() && value >= 0)
        s.intervalMinutes = value > kSyncMaxMinutes ? kSyncMaxMinutes : value;
    return s;
}

std::optional<std::string> ReadSyncPassword(std::string& error)
{
    const char* name = std::getenv(kSyncPasswordVariable);
    // An unset or empty variable means no password, which is not an error.
    if (!name || !*name)
        return std::string();
    const std::string path = name;
    // O_NONBLOCK keeps a FIFO or device from blocking the open before fstat rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "密码文件 " + path + " 打不开";
        return std::nullopt;
    }
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        error = "密码文件 " + path + " 不是普通文件";
    } else if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
        error = "密码文件 " + path + " 只能由它的主人读写（权限 0600）";
        ok = false;
    } else if (static_cast<std::size_t>(st.st_size) > kPasswordMaxBytes) {
        error = "密码文件 " + path + " 太大";
        ok = false;
    } else {
        // The buffer is one byte larger than the limit, and reading continues until the end, so a
        // file that grew after fstat still shows up as too long.
        char buffer[kPasswordMaxBytes + 1];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= kPasswordMaxBytes)
            bytes.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 || bytes.size() > kPasswordMaxBytes) {
            error = "密码文件 " + path + " 读不出";
            ok = false;
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    // One line: its end is no part of the password.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    return bytes;
}

}  // namespace vornix
