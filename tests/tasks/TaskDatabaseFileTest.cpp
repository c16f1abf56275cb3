#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "tasks/DateValue.h"
#include "tasks/FaultyFileLayer.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabaseFiles.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

// The tasks in the sample files of tests/data.
std::vector<TimeTask> FixtureTasks()
{
    return {Sample(1), Sample(2), Sample(4)};
}

// Writes the sample file to $VORNIX_WRITE_FIXTURE. The files in tests/data were
// written this way, one by each build:
//   tasks-sqlcipher3.edb  the build against the system library (SQLCipher 3.4.1)
//   tasks-sqlcipher4.edb  the build against the SQLCipher 4.5.5 amalgamation
//   VORNIX_WRITE_FIXTURE=tests/data/<name> <build>/tests/test_tasks --gtest_filter='FixtureWriter.*'
TEST(FixtureWriter, WritesTheSampleFileWhenAsked)
{
    const char* target = std::getenv("VORNIX_WRITE_FIXTURE");
    if (!target)
        GTEST_SKIP() << "VORNIX_WRITE_FIXTURE not set";
    std::error_code ec;
    fs::remove(target, ec);
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, target, kKey)) << db.LastErrorText();
    ASSERT_TRUE(db.AppendTasks(FixtureTasks())) << db.LastErrorText();
}

// The snoozed reminder in tasks-with-snooze.edb.
SnoozeRow FixtureSnooze()
{
    SnoozeRow row;
    row.id = 1;
    row.due = DateValueOf(2024, 1, 1, 8, 5, 0);
    row.minutes = 5;
    row.text = "提醒 稍后";
    row.audio = "/usr/share/sounds/提醒.mp3";
    row.notes = "备注 稍后";
    return row;
}

// tasks-with-snooze.edb is the sample file with one snoozed reminder, written
// by the system library build:
//   VORNIX_WRITE_SNOOZE_FIXTURE=tests/data/tasks-with-snooze.edb <build>/tests/tasks/test_tasks --gtest_filter='FixtureWriter.*'
// It is in the list below: the record reading that copies without snoozes
// have opens it unchanged.
TEST(FixtureWriter, WritesTheSnoozeSampleWhenAsked)
{
    const char* target = std::getenv("VORNIX_WRITE_SNOOZE_FIXTURE");
    if (!target)
        GTEST_SKIP() << "VORNIX_WRITE_SNOOZE_FIXTURE not set";
    std::error_code ec;
    fs::remove(target, ec);
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, target, kKey)) << db.LastErrorText();
    ASSERT_TRUE(db.AppendTasks(FixtureTasks())) << db.LastErrorText();
    SnoozeRow row = FixtureSnooze();
    ASSERT_TRUE(db.AddSnooze(row)) << db.LastErrorText();
}

TEST(SnoozeFixture, KeepsItsSnoozeForThisVersion)
{
    const char* data = std::getenv("VORNIX_TEST_DATA");
    ASSERT_NE(data, nullptr) << "VORNIX_TEST_DATA not set";
    TempDir dir;
    const fs::path path = dir.Dir() / "Vornix时间.edb";
    fs::copy_file(fs::path(data) / "tasks-with-snooze.edb", path);
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
    std::vector<SnoozeRow> rows;
    ASSERT_TRUE(db.ReadSnoozes(rows)) << db.LastErrorText();
    EXPECT_EQ(rows, std::vector<SnoozeRow>{FixtureSnooze()});
}

// A file one SQLCipher release wrote opens under the other, and stays readable
// by both after this library writes to it.
class FileFromEitherLibrary : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir_;
};

TEST_P(FileFromEitherLibrary, OpensWithItsTasksAndTakesNewOnes)
{
    const char* data = std::getenv("VORNIX_TEST_DATA");
    ASSERT_NE(data, nullptr) << "VORNIX_TEST_DATA not set";
    const fs::path fixture = fs::path(data) / GetParam();
    ASSERT_TRUE(fs::is_regular_file(fixture)) << fixture;
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    fs::copy_file(fixture, path);

    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        EXPECT_TRUE(Backups(dir_.Dir()).empty()) << "the file was moved aside";
        EXPECT_EQ(db.ReadAllTasks(), FixtureTasks());
        ASSERT_TRUE(db.AppendTask(Sample(7))) << db.LastErrorText();
    }
    TaskDatabase again;
    ASSERT_TRUE(again.Open(path, kKey)) << again.LastErrorText();
    std::vector<TimeTask> expected = FixtureTasks();
    expected.push_back(Sample(7));
    EXPECT_EQ(again.ReadAllTasks(), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileFromEitherLibrary,
                         ::testing::Values("tasks-sqlcipher3.edb", "tasks-sqlcipher4.edb",
                                           "tasks-with-snooze.edb"),
                         [](const auto& info) {
                             std::string name = std::string(info.param).substr(6);
                             name.resize(name.size() - 4);  // ".edb"
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The file, its journal, its backups and anything made on the way are the
// user's alone, whatever the umask.
struct ModeCase {
    const char* label;
    mode_t umask;
    std::function<void(const fs::path&)> prepare;  // what lies at the path before start-up
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c)
{
    return os << c.label;
}

class FileModes : public ::testing::TestWithParam<ModeCase> {
protected:
    void TearDown() override { ::umask(oldUmask_); }

    TempDir dir_;
    mode_t oldUmask_ = ::umask(022);
};

TEST_P(FileModes, OnlyTheUserMayReadThem)
{
    const ModeCase& c = GetParam();
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    c.prepare(path);
    ::umask(c.umask);

    FaultyFileLayer layer({});
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTask(Sample(1))) << db.LastErrorText();
        for (const auto& e : fs::directory_iterator(dir_.Dir())) {
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << e.path();
        }
    }
    ASSERT_FALSE(layer.Opened().empty());
    for (const auto& opened : layer.Opened())
        EXPECT_EQ(opened.mode, 0600u) << opened.name << " as SQLite opened it";
}

// The journal is kept while the program holds the file; once it lets go
// nothing but the file itself is left in the folder, and every change made
// is in it.
struct JournalCase {
    const char* label;
    std::function<void(TaskDatabase&)> work;
    bool closeExplicitly;  // else the database just goes out of scope
    std::vector<TimeTask> left;
};

std::ostream& operator<<(std::ostream& os, const JournalCase& c)
{
    return os << c.label;
}

class JournalAfterClose : public ::testing::TestWithParam<JournalCase> {
protected:
    TempDir dir_;
};

TEST_P(JournalAfterClose, NoJournalLeftAndChangesKept)
{
    const JournalCase& c = GetParam();
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTask(Sample(1))) << db.LastErrorText();
        db.Close();
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        c.work(db);
        if (c.closeExplicitly)
            db.Close();
    }
    EXPECT_EQ(test::FolderEntries(dir_.Dir()), std::vector<std::string>{"Vornix时间.edb"});

    TaskDatabase again;
    ASSERT_TRUE(again.Open(path, kKey)) << again.LastErrorText();
    EXPECT_EQ(again.ReadAllTasks(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, JournalAfterClose,
    ::testing::Values(
        JournalCase{"opened_only", [](TaskDatabase&) {}, true, {Sample(1)}},
        JournalCase{"after_a_change", [](TaskDatabase& db) { ASSERT_TRUE(db.AppendTask(Sample(2))); }, true,
                    {Sample(1), Sample(2)}},
        JournalCase{"after_several_changes",
                    [](TaskDatabase& db) {
                        ASSERT_TRUE(db.AppendTasks({Sample(2), Sample(3)}));
                        ASSERT_TRUE(db.DeleteRecords({2}));
                        ASSERT_TRUE(db.Purge());
                    },
                    true, {Sample(1), Sample(3)}},
        JournalCase{"destroyed_without_close", [](TaskDatabase& db) { ASSERT_TRUE(db.AppendTask(Sample(4))); },
                    false, {Sample(1), Sample(4)}}),
    [](const auto& info) { return std::string(info.param.label); });

void ReadableFile(const fs::path& path, const std::string& password)
{
    ProtectedFile(path, TaskFieldDefs(), password, 1);
    fs::permissions(path, fs::perms(0644));
}

INSTANTIATE_TEST_SUITE_P(
    Umasks, FileModes,
    ::testing::Values(
        ModeCase{"new_file_umask_0", 0, [](const fs::path&) {}},
        ModeCase{"new_file_umask_022", 022, [](const fs::path&) {}},
        ModeCase{"readable_file_umask_0", 0, [](const fs::path& p) { ReadableFile(p, kKey); }},
        ModeCase{"readable_file_moved_aside", 0,
                 [](const fs::path& p) { ReadableFile(p, "别的密码"); }},
        ModeCase{"readable_junk_moved_aside", 022,
                 [](const fs::path& p) {
                     WriteFileBytes(p, "junk");
                     fs::permissions(p, fs::perms(0644));
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix
