#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
    // Each copy has a folder of its own.
    const fs::path second = held->PrivateCopy("release.zip");
    EXPECT_NE(second.parent_path(), copy.parent_path());
}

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
    WriteFileBytes(file_, checked_);
    auto held = HeldFile::Open(file_);
    ASSERT_TRUE(held);
    const fs::path copy = held->PrivateCopy("release.zip");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(ReadFileBytes(copy), checked_);
    EXPECT_EQ(fs::status(copy.parent_path()).permissions(), fs::perms::owner_all);
    fs::remove_all(copy.parent_path());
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
