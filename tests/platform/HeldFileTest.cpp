#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/HeldFile.h"
#include "platform/Sha256.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

std::string ReadDescriptor(int fd)
{
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

// Puts other bytes under the name the way an attacker would: a new file
// renamed over it, so the held one is untouched.
void Swap(const fs::path& file, const std::string& bytes)
{
    const fs::path other = file.string() + ".other";
    WriteFileBytes(other, bytes);
    fs::rename(other, file);
}

class HeldFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime_ = old;
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override
    {
        if (oldRuntime_)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    test::TempDir temp_{"vornix-held"};
    const fs::path dir_ = temp_.Dir();
    const fs::path runtime_ = dir_ / "runtime";
    const fs::path file_ = dir_ / "release.zip";
    const std::string checked_ = "PK" + std::string(200000, 'c') + "end";
    std::optional<std::string> oldRuntime_;
};

TEST_F(HeldFileTest, HashesTheBytesItHolds)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Sha256Hex(), Sha256::Hex(checked_));
    EXPECT_EQ(held->Size(), checked_.size());
    EXPECT_EQ(held->OpenedAs(), file_);
    EXPECT_FALSE(held->IsProgram());
}

TEST_F(HeldFileTest, CopiesAreOfTheHeldBytesAfterTheNameWasSwapped)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    Swap(file_, "swapped");

    EXPECT_EQ(held->ReadAll(), checked_);

    const int sealed = held->SealedCopy();
    ASSERT_GE(sealed, 0);
    EXPECT_EQ(ReadDescriptor(sealed), checked_);
    const int seals = ::fcntl(sealed, F_GET_SEALS);
    for (int seal : {F_SEAL_WRITE, F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_SEAL})
        EXPECT_TRUE(seals & seal) << seal;
    EXPECT_EQ(::fcntl(sealed, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(::fcntl(sealed, F_GETFD) & FD_CLOEXEC);
    // Not even through a new descriptor can it be changed.
    const std::string self = "/proc/self/fd/" + std::to_string(sealed);
    const int writer = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) {
        EXPECT_LT(::write(writer, "x", 1), 0);
        ::close(writer);
    }
    ::close(sealed);

    const fs::path copy = held->PrivateCopy("release.zip");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.filename(), "release.zip");
    EXPECT_EQ(copy.parent_path().parent_path(), runtime_);
    EXPECT_EQ(ReadFileBytes(copy), checked_);
    EXPECT_EQ(fs::status(copy.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::all & ~fs::perms::owner_read), fs::perms::none);
}

// Names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every 运行 of a release would otherwise leave a whole copy behind.
TEST_F(HeldFileTest, OneCopyPerReleaseAndOnlyTheNewestIsKept)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    const fs::path copy = held->PrivateCopy("release.zip");
    ASSERT_FALSE(copy.empty());
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(held->PrivateCopy("release.zip"), copy) << run;
    EXPECT_EQ(Entries(runtime_), std::vector<std::string>{copy.parent_path().filename().string()});
    EXPECT_EQ(Entries(copy.parent_path()), std::vector<std::string>{"release.zip"});
    EXPECT_EQ(ReadFileBytes(copy), checked_);

    // A copy changed since it was made is made afresh.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    WriteFileBytes(copy, "changed");
    fs::permissions(copy, fs::perms::owner_read);
    EXPECT_EQ(ReadFileBytes(held->PrivateCopy("release.zip")), checked_);

    // A newer release's copy replaces the older one's.
    const fs::path newer = dir_ / "newer.zip";
    WriteFileBytes(newer, "PK newer release");
    auto heldNewer = HeldFile::Open(newer);
    ASSERT_TRUE(heldNewer);
    const fs::path newerCopy = heldNewer->PrivateCopy("newer.zip");
    ASSERT_FALSE(newerCopy.empty());
    EXPECT_EQ(ReadFileBytes(newerCopy), "PK newer release");
    EXPECT_EQ(Entries(runtime_), std::vector<std::string>{newerCopy.parent_path().filename().string()});
}

// What others put in the copies' place is neither used nor removed.
TEST_F(HeldFileTest, AFolderInTheWayIsLeftAlone)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    const fs::path first = held->PrivateCopy("release.zip");
    ASSERT_FALSE(first.empty());
    const fs::path folder = first.parent_path();
    fs::remove_all(folder);
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, folder);

    const fs::path copy = held->PrivateCopy("release.zip");
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy.parent_path(), folder);
    EXPECT_EQ(ReadFileBytes(copy), checked_);
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_TRUE(Entries(elsewhere).empty());
}

// A program's copy can be started; anything else's only read.
TEST_F(HeldFileTest, AProgramsCopyIsExecutable)
{
    WriteFileBytes(file_, "#!/bin/sh\nexit 0\n");
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held && held->IsProgram());
    const fs::path copy = held->PrivateCopy("setup.run");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_exec);
}

// Memory files the kernel lets run are asked for; a kernel before 6.3 does
// not know the flag and refuses it, and one set to allow no executable memory
// files refuses them.
constexpr unsigned kExecFlag = 0x0010U;

struct MemoryFileCase {
    const char* name;
    int refuseWithExec;     // errno for a request with the flag; 0: none
    bool made;
    std::vector<bool> askedWithExec;
};

std::ostream& operator<<(std::ostream& os, const MemoryFileCase& c)
{
    return os << c.name;
}

class HeldMemoryFile : public HeldFileTest, public testing::WithParamInterface<MemoryFileCase> {};

TEST_P(HeldMemoryFile, AsksForAnExecutableOneAndCopesWithoutTheFlag)
{
    const MemoryFileCase& c = GetParam();
    WriteFileBytes(file_, "#!/bin/sh\nexit 0\n");
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    std::vector<bool> asked;
    const MemoryFileCreator create = [&](const char* name, unsigned flags) {
        asked.push_back((flags & kExecFlag) != 0);
        if ((flags & kExecFlag) && c.refuseWithExec) {
            errno = c.refuseWithExec;
            return -1;
        }
        return ::memfd_create(name, flags & ~kExecFlag);   // as a kernel that knows it
    };
    const int sealed = held->SealedCopy(create);
    EXPECT_EQ(sealed >= 0, c.made);
    if (sealed >= 0) {
        EXPECT_EQ(ReadDescriptor(sealed), "#!/bin/sh\nexit 0\n");
        ::close(sealed);
    }
    EXPECT_EQ(asked, c.askedWithExec);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldMemoryFile, testing::Values(
    MemoryFileCase{"FlagKnown", 0, true, {true}},
    MemoryFileCase{"KernelBeforeTheFlag", EINVAL, true, {true, false}},
    MemoryFileCase{"ExecutableOnesRefused", EACCES, false, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeldFileTest, PrivateCopyNameIsAPlainFileName)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    for (const char* name : {"../escape.zip", "", ".", "..", "a/b.zip"})
        EXPECT_TRUE(held->PrivateCopy(name).empty()) << name;
}

TEST_F(HeldFileTest, WithoutARuntimeFolderTheCopyGoesToAPrivateTemporaryFolder)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    // A temporary folder of the test's own: copies elsewhere are none of its business.
    std::optional<std::string> oldTmp;
    if (const char* old = std::getenv("TMPDIR"))
        oldTmp = old;
    const fs::path tmp = dir_ / "tmp";
    fs::create_directory(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    const fs::path copy = held->PrivateCopy("release.zip");
    if (oldTmp)
        ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.parent_path().parent_path(), tmp);
    EXPECT_EQ(ReadFileBytes(copy), checked_);
    EXPECT_EQ(fs::status(copy.parent_path()).permissions(), fs::perms::owner_all);
}

TEST_F(HeldFileTest, BytesChangedInPlaceAfterTheCheckAreNeverGivenOut)
{
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    {
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "X", 1, 1000), 1);
        ::close(fd);
    }
    EXPECT_FALSE(held->ReadAll());
    EXPECT_LT(held->SealedCopy(), 0);
    EXPECT_TRUE(held->PrivateCopy("release.zip").empty());
    // No copy with the changed bytes is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(runtime_))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

struct ProgramCase {
    const char* name;
    std::string bytes;
    bool program;
};

class HeldProgram : public HeldFileTest, public testing::WithParamInterface<ProgramCase> {};

TEST_P(HeldProgram, ProgramsAreToldByTheirFirstBytes)
{
    WriteFileBytes(file_, GetParam().bytes);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->IsProgram(), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldProgram, testing::Values(
    ProgramCase{"Elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\0'), true},
    ProgramCase{"Script", "#!/bin/sh\necho hi\n", true},
    ProgramCase{"Zip", "PK\x03\x04rest", false},
    ProgramCase{"Text", "hello", false},
    ProgramCase{"Empty", "", false},
    ProgramCase{"ShortElf", "\x7f" "EL", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    std::optional<std::uint64_t> expectedSize;
    HeldFileRefusal refusal;
};

class HeldRefusal : public HeldFileTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HeldRefusal, IsRefusedAndSaysWhy)
{
    const RefusalCase& c = GetParam();
    const fs::path path = c.make(dir_);
    HeldFileRefusal why = HeldFileRefusal::None;
    EXPECT_FALSE(HeldFile::Open(path, &why, c.expectedSize));
    EXPECT_EQ(why, c.refusal);
}

fs::path Regular(const fs::path& dir, const std::string& bytes)
{
    WriteFileBytes(dir / "f.bin", bytes);
    return dir / "f.bin";
}

INSTANTIATE_TEST_SUITE_P(Table, HeldRefusal, testing::Values(
    RefusalCase{"Missing", [](const fs::path& d) { return d / "none.zip"; }, {}, HeldFileRefusal::Unopenable},
    RefusalCase{"Link", [](const fs::path& d) {
        Regular(d, "target");
        fs::create_symlink(d / "f.bin", d / "link.zip");
        return d / "link.zip";
    }, {}, HeldFileRefusal::Link},
    RefusalCase{"Folder", [](const fs::path& d) { return d; }, {}, HeldFileRefusal::NotRegular},
    RefusalCase{"Pipe", [](const fs::path& d) {
        ::mkfifo((d / "pipe").c_str(), 0600);
        return d / "pipe";
    }, {}, HeldFileRefusal::NotRegular},
    RefusalCase{"Device", [](const fs::path&) { return fs::path("/dev/null"); }, {}, HeldFileRefusal::NotRegular},
    RefusalCase{"Shorter", [](const fs::path& d) { return Regular(d, "12345"); }, 6, HeldFileRefusal::SizeChanged},
    RefusalCase{"Longer", [](const fs::path& d) { return Regular(d, "1234567"); }, 6, HeldFileRefusal::SizeChanged},
    RefusalCase{"TooLarge", [](const fs::path& d) {
        const fs::path p = Regular(d, "");
        fs::resize_file(p, HeldFile::kMaxBytes + 1);   // sparse: no disk used
        return p;
    }, {}, HeldFileRefusal::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeldFileTest, TheRightSizeIsHeld)
{
    WriteFileBytes(file_, "123456");
    EXPECT_TRUE(HeldFile::Open(file_, nullptr, 6));
}

}  // namespace
}  // namespace vornix
