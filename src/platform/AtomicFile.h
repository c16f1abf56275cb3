#pragma once
// Replaces a file in one step. The new contents go to a new temporary file in
// the target's folder, created exclusively under a unique name (so a link
// planted there is never followed), and are synced; Commit renames the
// temporary over the target and syncs the folder. Readers see the old file or
// the new one, never a mix; a failure leaves the old file as it was and no
// temporary behind.
//
// The file gets the target's current permission bits when it exists, so a
// save never widens who can read it, else newFileMode (umask not applied).
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vornix {

class AtomicFile {
public:
    AtomicFile(std::filesystem::path target, mode_t newFileMode);
    ~AtomicFile();  // removes the temporary unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // For writers that stream into the descriptor or open the file by name.
    int Descriptor() const { return fd_; }
    const std::filesystem::path& TemporaryPath() const { return temp_; }

    bool Write(std::string_view bytes);
    // Syncs and closes the temporary, renames it over the target, syncs the folder.
    bool Commit();
    // Instead of Commit: gives the temporary `mode` and the name `other`, never
    // replacing a file there; false (the temporary then removed) when taken.
    bool KeepAs(const std::filesystem::path& other, mode_t mode);
    // What failed first; empty while all went well.
    std::error_code Error() const { return error_; }

private:
    bool Fail(int errorNumber);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    std::error_code error_;
};

// The one-call form: bytes become the target's contents.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t newFileMode, std::error_code* error = nullptr);

}  // namespace vornix
