/*
 * Opens the task database at start-up through TaskDatabase, moving an unusable file aside before a
 * fresh one is created. A file is moved only when it fails on its content or opens with the wrong
 * field count. Any other open failure returns at once and leaves the file in place.
 */
#include "tasks/TaskDatabaseStartup.h"
#include "platform/SystemErrorText.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <system_error>

namespace vornix {

namespace fs = std::filesystem;

namespace {

// A free name "<name>.<yyyyMMdd-HHmmss>[-n].bak" beside the file.
fs::path BackupName(const fs::path& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The stamp is local time to the second, so two moves within one second reach n = 2 and get a
    // -2 suffix.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::error_code ec;
    for (int n = 1;; ++n) {
        fs::path target = path;
        target += std::string(".") + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".bak";
        // symlink_status looks at the name itself, so even a dangling symlink makes the name count
        // as taken.
        if (!fs::exists(fs::symlink_status(target, ec)))
            return target;
    }
}

void SyncDirectory(const fs::path& dir)
{
    // An empty parent, as for a bare file name, means the current directory.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool OpenTaskDatabase(TaskDatabase& db, const fs::path& path, std::string_view password,
                      fs::path* movedAside)
{
    if (movedAside)
        movedAside->clear();
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(path, ec));
    if (exists) {
        if (db.Open(path, password)) {
            // A file that opens but has other than kTaskFieldCount fields is closed and handled
            // like unreadable content.
            if (db.FieldCount() == kTaskFieldCount)
                return true;
            db.Close();
        } else if (db.LastOpenFailure() != OpenFailure::Content) {
            return false;
        }
        // The tasks in it may still be wanted (another password, a repair):
        // the file is kept under another name, never deleted.
        const fs::path backup = BackupName(path);
        fs::rename(path, backup, ec);
        if (ec)
            return db.Fail("无法打开任务数据库 " + path.string() + "，也无法把它改名保存：" +
                           SystemErrorText(ec));
        // The directory is flushed so the rename is on disk before the new file is written under
        // the old name.
        SyncDirectory(path.parent_path());
        if (movedAside)
            *movedAside = backup;
    }
    return db.Create(path, TaskFieldDefs(), password);
}

}  // namespace vornix
