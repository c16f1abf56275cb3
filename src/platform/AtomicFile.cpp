/*
 * Writes a new file beside the target and then swaps it in. The constructor creates the temporary
 * and sets its mode, Write appends to it, and Commit or KeepAs syncs, closes and renames it. The
 * destructor removes any temporary that was never committed. Fail keeps only the first error, and
 * every later call fails once one is recorded, so WriteFileAtomically can chain Write and Commit
 * and read Error() once.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vornix {

namespace fs = std::filesystem;

namespace {

// Set-user and set-group bits are never carried over to a rewritten file.
constexpr mode_t kKeptBits = 0777 | S_ISVTX;

// Makes the rename itself durable. An empty parent, as for a bare file name, means the current
// directory. Errors are ignored because the rename has already happened.
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

AtomicFile::AtomicFile(fs::path target, mode_t newFileMode) : target_(std::move(target))
{
    // For example, a newFileMode of 04755 becomes 0755, and an existing target at 0640 keeps 0640.
    mode_t mode = newFileMode & kKeptBits;
    if (struct stat st {}; ::stat(target_.c_str(), &st) == 0)
        mode = st.st_mode & kKeptBits;
    // mkostemp opens with O_CREAT | O_EXCL, which never follows a link, and mode 0600.
    std::string pattern = target_.string() + ".XXXXXX";
    // mkostemp replaces the XXXXXX in pattern with the name it made, so pattern then holds the
    // real temporary name.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        Fail(errno);
        return;
    }
    temp_ = pattern;
    // On failure the descriptor stays open and temp_ stays set, so the destructor still closes and
    // removes the file.
    if (::fchmod(fd_, mode) != 0)
        Fail(errno);
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    // This also covers a temporary left after a failed sync, close or rename.
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

bool AtomicFile::Fail(int errorNumber)
{
    if (!error_)
        error_ = std::error_code(errorNumber, std::generic_category());
    return false;
}

bool AtomicFile::Write(std::string_view bytes)
{
    // Fail keeps any earlier error, so EBADF is reported only when nothing failed before.
    if (fd_ < 0 || error_)
        return Fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write becomes EIO, so the loop cannot spin forever.
        if (n <= 0)
            return Fail(n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (fd_ < 0 || error_ || committed_)
        return Fail(EBADF);
    const bool synced = ::fsync(fd_) == 0 || Fail(errno);
    // Clearing fd_ first stops the destructor from closing it again and makes a repeated Commit
    // fail.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    // A failed close also stops the rename, because close can report a delayed write error.
    if (!synced || error_)
        return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(errno);
    committed_ = true;
    SyncFolder(target_.parent_path());
    return true;
}

bool AtomicFile::KeepAs(const fs::path& other, mode_t mode)
{
    if (fd_ < 0 || error_ || committed_)
        return Fail(EBADF);
    const bool synced = (::fchmod(fd_, mode & 0777) == 0 || Fail(errno)) && (::fsync(fd_) == 0 || Fail(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (!synced || error_)
        return false;
    // When other already exists this fails with EEXIST. committed_ stays false, so the destructor
    // removes the temporary.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, other.c_str(), RENAME_NOREPLACE) != 0)
        return Fail(errno);
    committed_ = true;
    SyncFolder(other.parent_path());
    return true;
}

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, mode_t newFileMode,
                         std::error_code* error)
{
    AtomicFile file(target, newFileMode);
    // If Write fails, Commit is skipped and the destructor discards the temporary.
    const bool ok = file.Write(bytes) && file.Commit();
    if (error)
        *error = file.Error();
    return ok;
}

}  // namespace vornix
