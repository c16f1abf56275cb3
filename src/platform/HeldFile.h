#pragma once
// A file opened once and kept open, so that what is checked is what is later
// copied and started, whatever is put under its name in between. The digest
// is taken through the held descriptor when it is opened; every copy made
// from it is hashed again and given out only if it still matches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vornix {

enum class HeldFileRefusal {
    None,
    Unopenable,    // missing or unreadable
    Link,          // the name is a symbolic link
    NotRegular,    // a folder, device, pipe or socket
    TooLarge,      // more than HeldFile::kMaxBytes
    SizeChanged,   // not the size expected, or it changed while it was read
};

// Makes a memory file as memfd_create does: a descriptor, or -1 with errno set.
using MemoryFileCreator = std::function<int(const char* name, unsigned flags)>;

class HeldFile {
public:
    // Copies are made in memory or in a private folder: bounded.
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{2} << 30;

    // Opens path (never through a link) and hashes it. With expectedSize, a
    // file of any other size is refused. Nothing when refused; why tells.
    static std::shared_ptr<const HeldFile> Open(const std::filesystem::path& path,
                                                HeldFileRefusal* why = nullptr,
                                                std::optional<std::uint64_t> expectedSize = std::nullopt);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::filesystem::path& OpenedAs() const { return openedAs_; }
    std::uint64_t Size() const { return size_; }
    // Lower-case hex SHA-256 of the bytes read at open.
    const std::string& Sha256Hex() const { return sha256Hex_; }
    // An ELF program or a "#!" script: started, not handed to an opener.
    bool IsProgram() const { return program_; }

    // The held bytes in a new memory file sealed against any change, as a
    // read-only descriptor the caller owns (close-on-exec); -1 when it cannot
    // be made or its bytes no longer hash to Sha256Hex(). The memory file
    // comes from create (empty: the system's).
    int SealedCopy(const MemoryFileCreator& create = {}) const;
    // A read-only copy named `name` (a plain file name) in a folder only we
    // may enter, under XDG_RUNTIME_DIR or else the temporary folder; a
    // program's copy may also be started. One per release: a copy made before
    // is given again while it still holds these bytes, and the copies of
    // other releases are removed. Empty when it cannot be made or does not
    // hash to Sha256Hex() (then removed).
    std::filesystem::path PrivateCopy(const std::string& name) const;
    // The held bytes read again; nothing when they no longer hash the same.
    std::optional<std::string> ReadAll() const;

private:
    HeldFile() = default;
    // The file is ours, of that mode, and holds these bytes.
    bool HoldsCopy(const std::filesystem::path& copy, unsigned mode) const;

    int fd_ = -1;
    std::filesystem::path openedAs_;
    std::uint64_t size_ = 0;
    std::string sha256Hex_;
    bool program_ = false;
};

}  // namespace vornix
