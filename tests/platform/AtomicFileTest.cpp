/*
 * Tests writing a file by way of a temporary file in the same folder that is then renamed over the
 * target. The tests check that the target keeps its old mode, or takes the requested one if it is
 * new, and that a set-user bit is dropped. A failed or uncommitted write leaves the old target and
 * no temporary behind. The umask is cleared for each test so the requested mode shows unmasked.
 * `AtomicFile` is also used directly: it is opened, written or written by name, then committed
 * once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/AtomicFile.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class AtomicFileDir : public ::testing::Test {
protected:
    // The mode must not depend on the umask, however permissive.
    void SetUp() override { oldMask_ = ::umask(0); }
    // Restores the umask so later tests in the process see the usual one.
    void TearDown() override { ::umask(oldMask_); }

    fs::path Target() const { return temp_ / "目标.ini"; }
    std::vector<std::string> Names() const { return test::FolderEntries(temp_.Dir()); }
    // Masks with 07777 so set-user, set-group and sticky bits count; yields 0 if the file cannot
    // be examined.
    static mode_t Mode(const fs::path& file)
    {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    test::TempDir temp_{"vornix-atomic"};
    mode_t oldMask_ = 0;
};

struct ModeCase {
    const char* label;
    // When set, a file with this mode is made before the write.
    std::optional<mode_t> existing;  // nullopt: no file yet
    mode_t newFileMode;
    mode_t expected;
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c)
{
    return os << c.label;
}

class AtomicFileMode : public AtomicFileDir, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AtomicFileMode, KeepsTheOldModeOrTakesTheNewOne)
{
    const ModeCase& c = GetParam();
    if (c.existing) {
        test::WriteFileBytes(Target(), "old");
        ASSERT_EQ(::chmod(Target().c_str(), *c.existing), 0);
    }
    std::error_code error;
    ASSERT_TRUE(WriteFileAtomically(Target(), "new", c.newFileMode, &error)) << error.message();
    EXPECT_FALSE(error);
    EXPECT_EQ(Mode(Target()), c.expected);
    EXPECT_EQ(test::ReadFileBytes(Target()), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"目标.ini"});
}

// An existing file's mode wins over `newFileMode`; 04755 becomes 0755, losing only the set-user
// bit.
INSTANTIATE_TEST_SUITE_P(
    Modes, AtomicFileMode,
    ::testing::Values(ModeCase{"new_private", std::nullopt, 0600, 0600},
                      ModeCase{"new_shared", std::nullopt, 0644, 0644},
                      ModeCase{"existing_private_stays", 0600, 0644, 0600},
                      ModeCase{"existing_group_stays", 0640, 0600, 0640},
                      ModeCase{"existing_odd_stays", 0604, 0600, 0604},
                      ModeCase{"set_user_bit_dropped", 04755, 0600, 0755}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AtomicFileDir, MissingFolderFailsAndCreatesNothing)
{
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomically(temp_ / "none" / "x", "v", 0600, &error));
    // The missing parent folder is reported as no such file or directory.
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(Names().empty());
}

TEST_F(AtomicFileDir, FailedRenameLeavesTargetAndNoTemporary)
{
    // A directory with content at the target's name makes the final rename fail.
    fs::create_directory(Target());
    test::WriteFileBytes(Target() / "inside", "kept");
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomically(Target(), "v", 0600, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(test::ReadFileBytes(Target() / "inside"), "kept");
    // The temporary made for the failed write is gone again.
    EXPECT_EQ(Names(), std::vector<std::string>{"目标.ini"});
}

TEST_F(AtomicFileDir, WithoutCommitTheOldFileStays)
{
    test::WriteFileBytes(Target(), "old");
    {
        AtomicFile file(Target(), 0600);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("half of the new"));
        // The temporary lives beside the target, so the commit is a rename within one folder.
        EXPECT_EQ(file.TemporaryPath().parent_path(), temp_.Dir());
    }
    EXPECT_EQ(test::ReadFileBytes(Target()), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"目标.ini"});
}

// A writer that opens the temporary by name (as a database library does).
TEST_F(AtomicFileDir, WriterByNameThenCommit)
{
    test::WriteFileBytes(Target(), "old");
    AtomicFile file(Target(), 0600);
    ASSERT_TRUE(file.IsOpen());
    // Appending by name shows the temporary is an ordinary file at that path.
    std::ofstream(file.TemporaryPath(), std::ios::binary | std::ios::app) << "written by name";
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(test::ReadFileBytes(Target()), "written by name");
    // A second commit fails, since the temporary has already been renamed.
    EXPECT_FALSE(file.Commit()) << "one commit only";
}

TEST_F(AtomicFileDir, TemporaryNamesAreUnique)
{
    // Two writers open at once must not share a temporary.
    AtomicFile a(Target(), 0600);
    AtomicFile b(Target(), 0600);
    ASSERT_TRUE(a.IsOpen());
    ASSERT_TRUE(b.IsOpen());
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath());
    ASSERT_TRUE(a.Write("a") && a.Commit());
    ASSERT_TRUE(b.Write("b") && b.Commit());
    // The later commit wins, with no temporary left behind.
    EXPECT_EQ(test::ReadFileBytes(Target()), "b");
    EXPECT_EQ(Names(), std::vector<std::string>{"目标.ini"});
}

}  // namespace
}  // namespace vornix
