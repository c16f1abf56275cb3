#include "platform/HeldFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Sha256.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Asked for so the copy in memory may be started where memory files are not
// executable by default (vm.memfd_noexec=1); kernels before 6.3 refuse it.
constexpr unsigned kMemfdExec = 0x0010U;

// The private copies' folders: one per release, named by its digest, so a
// later run finds its copy; the copy of another release replaces them.
constexpr std::string_view kCopyPrefix = "vornix-open-";

struct Digest {
    bool ok = false;
    std::uint64_t bytes = 0;
    std::string hex;
    std::string head;   // the first few bytes, to tell a program
};

// Hashes from offset 0 to the end through pread, so the descriptor's own
// offset plays no part.
Digest HashDescriptor(int fd)
{
    Digest d;
    Sha256 sha;
    std::vector<char> buffer(kBlock);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(d.bytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return d;
        if (n == 0)
            break;
        if (d.head.size() < 4)
            d.head.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), 4 - d.head.size()));
        sha.Update(buffer.data(), static_cast<std::size_t>(n));
        d.bytes += static_cast<std::uint64_t>(n);
    }
    d.hex = Sha256::HexOf(sha.Final());
    d.ok = true;
    return d;
}

// Copies size bytes from the start of `from` to the end of `to`.
bool CopyBytes(int from, int to, std::uint64_t size)
{
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kBlock * 64));
        const ssize_t n = ::sendfile(to, from, &at, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

bool IsPrivateFolder(const fs::path& dir)
{
    struct stat st {};
    return dir.is_absolute() && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Where the copies go: the runtime folder when it is ours and private, else
// the temporary folder.
fs::path CopiesBase()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime))
        return runtime;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// Removes the copies' folders under base other than keep: only folders of
// ours, never a link or what someone else put there.
void RemoveOtherCopies(const fs::path& base, const fs::path& keep)
{
    std::error_code ec;
    for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        if (path == keep || !path.filename().string().starts_with(kCopyPrefix))
            continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
            std::error_code removed;
            fs::remove_all(path, removed);
        }
    }
}

bool PlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::shared_ptr<const HeldFile> HeldFile::Open(const fs::path& path, HeldFileRefusal* why,
                                               std::optional<std::uint64_t> expectedSize)
{
    auto refuse = [why](HeldFileRefusal r) {
        if (why)
            *why = r;
        return nullptr;
    };
    if (why)
        *why = HeldFileRefusal::None;
    // Non-blocking, so a pipe planted under the name cannot hold us up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(errno == ELOOP ? HeldFileRefusal::Link : HeldFileRefusal::Unopenable);
    std::shared_ptr<HeldFile> held(new HeldFile);
    held->fd_ = fd;
    held->openedAs_ = path;
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return refuse(HeldFileRefusal::Unopenable);
    if (!S_ISREG(before.st_mode))
        return refuse(HeldFileRefusal::NotRegular);
    const auto size = static_cast<std::uint64_t>(before.st_size);
    if (size > kMaxBytes)
        return refuse(HeldFileRefusal::TooLarge);
    if (expectedSize && *expectedSize != size)
        return refuse(HeldFileRefusal::SizeChanged);
    const Digest digest = HashDescriptor(fd);
    if (!digest.ok)
        return refuse(HeldFileRefusal::Unopenable);
    struct stat after {};
    if (::fstat(fd, &after) != 0 || digest.bytes != size || after.st_size != before.st_size ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        return refuse(HeldFileRefusal::SizeChanged);
    held->size_ = size;
    held->sha256Hex_ = digest.hex;
    held->program_ = digest.head == std::string("\x7f" "ELF", 4) || digest.head.rfind("#!", 0) == 0;
    return held;
}

HeldFile::~HeldFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int HeldFile::SealedCopy(const MemoryFileCreator& create) const
{
    const auto make = [&create](unsigned flags) {
        return create ? create("vornix-held", flags) : ::memfd_create("vornix-held", flags);
    };
    const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
    int memory = make(flags | kMemfdExec);
    if (memory < 0 && errno == EINVAL)   // a kernel that does not know the flag
        memory = make(flags);
    if (memory < 0)
        return -1;
    const bool sealed = CopyBytes(fd_, memory, size_) &&
        ::fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
    // A read-only descriptor of its own: a file still open for writing
    // cannot be started (ETXTBSY).
    int readOnly = -1;
    if (sealed) {
        const std::string self = "/proc/self/fd/" + std::to_string(memory);
        readOnly = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ::close(memory);
    if (readOnly < 0)
        return -1;
    const Digest digest = HashDescriptor(readOnly);
    if (!digest.ok || digest.bytes != size_ || digest.hex != sha256Hex_) {
        ::close(readOnly);
        return -1;
    }
    return readOnly;
}

bool HeldFile::HoldsCopy(const fs::path& copy, unsigned mode) const
{
    const int in = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                (st.st_mode & 07777) == mode && static_cast<std::uint64_t>(st.st_size) == size_;
    if (same) {
        const Digest digest = HashDescriptor(in);
        same = digest.ok && digest.bytes == size_ && digest.hex == sha256Hex_;
    }
    ::close(in);
    return same;
}

fs::path HeldFile::PrivateCopy(const std::string& name) const
{
    if (!PlainFileName(name))
        return {};
    const fs::path base = CopiesBase();
    const unsigned mode = program_ ? (S_IRUSR | S_IXUSR) : S_IRUSR;
    fs::path folder = base / (std::string(kCopyPrefix) + sha256Hex_.substr(0, 16));
    bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno == EEXIST && IsPrivateFolder(folder)) {
        if (HoldsCopy(folder / name, mode)) {
            RemoveOtherCopies(base, folder);
            return folder / name;
        }
        // Another name, or bytes changed since: made afresh.
        std::error_code ec;
        fs::remove_all(folder, ec);
        made = ::mkdir(folder.c_str(), 0700) == 0;
    }
    if (!made) {
        // The name is taken by what is not ours to use: a folder of its own.
        std::string pattern = (base / (std::string(kCopyPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))   // made with mode 0700
            return {};
        folder = pattern;
    }
    const fs::path copy = folder / name;
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR);
    bool ok = out >= 0 && ::fchmod(out, mode) == 0 && CopyBytes(fd_, out, size_);
    // Closed before anything starts it: a file open for writing cannot be (ETXTBSY).
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    ok = ok && HoldsCopy(copy, mode);
    if (!ok) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return {};
    }
    RemoveOtherCopies(base, folder);
    return copy;
}

std::optional<std::string> HeldFile::ReadAll() const
{
    std::string bytes(static_cast<std::size_t>(size_), '\0');
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        at += static_cast<std::size_t>(n);
    }
    char extra;
    if (::pread(fd_, &extra, 1, static_cast<off_t>(at)) != 0 || Sha256::Hex(bytes) != sha256Hex_)
        return std::nullopt;
    return bytes;
}

}  // namespace vornix
