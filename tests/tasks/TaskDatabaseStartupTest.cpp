/*
 * Tests how `OpenTaskDatabase` behaves at start-up when the file can't be used. `Refusal` injects
 * SQLite faults through a `FaultyFileLayer` while the layer is in scope. Start-up must then fail
 * with a message that names the path and the fault and leaves out the key. The file must stay
 * byte-identical with nothing added beside it. `SecondCopy` holds the database open, in this
 * process or in a forked child coordinated over two pipes. A second start-up must be refused with
 * an exact "in use" message, and the first holder must still be able to write afterwards.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tasks/FaultyFileLayer.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabaseFiles.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

// Files in the directory other than the database itself.
std::vector<fs::path> Others(const fs::path& dir, const fs::path& db)
{
    // Every entry other than the database counts, including backups, journals or temporary files.
    // An empty result means start-up left nothing behind.
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != db)
            found.push_back(e.path());
    return found;
}

// A failure that is not the file's content ends start-up with its message and
// leaves the file where and as it is.
struct RefusalCase {
    const char* label;
    // Each case either puts an SQLite result code in the first or second slot or sets the third
    // flag, leaving the other slots at their neutral values.
    FaultyFileLayer::Faults faults;
    // Matched as a substring anywhere in `LastErrorText()`.
    const char* says;  // part of the message
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c)
{
    return os << c.label;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    TempDir dir_;
};

TEST_P(Refusal, LeavesTheFileInPlace)
{
    const RefusalCase& c = GetParam();
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    {
        // Builds a real protected file with two tasks before any faults are active.
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2)}));
    }
    // Taken before the faulty layer exists, so it can be compared after start-up is refused.
    const std::string before = ReadFileBytes(path);
    {
        // Faults apply only while `layer` lives. After the block ends, the plain `Open` below must
        // succeed again.
        FaultyFileLayer layer(c.faults);
        TaskDatabase db;
        EXPECT_FALSE(OpenTaskDatabase(db, path, kKey));
        EXPECT_FALSE(db.IsOpen());
        const std::string error = db.LastErrorText();
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The key must not leak into error messages.
        EXPECT_EQ(error.find(kKey), std::string::npos) << error;
    }
    // Checks that the refused start-up neither moved the file aside nor rewrote it.
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(Others(dir_.Dir(), path).empty());
    TaskDatabase db;
    // Proves the kept file is still readable with the original key and holds both tasks.
    ASSERT_TRUE(db.Open(path, kKey)) << db.LastErrorText();
    EXPECT_EQ(db.ReadAllTasks(), (std::vector<TimeTask>{Sample(1), Sample(2)}));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Refusal,
    ::testing::Values(RefusalCase{"generic_error", {SQLITE_OK, SQLITE_ERROR, false}, "error"},
                      RefusalCase{"io_error", {SQLITE_OK, SQLITE_IOERR_READ, false}, "I/O"},
                      RefusalCase{"no_permission", {SQLITE_CANTOPEN, SQLITE_OK, false}, "open"},
                      RefusalCase{"permission_denied", {SQLITE_PERM, SQLITE_OK, false}, "ermission"},
                      RefusalCase{"read_only", {SQLITE_OK, SQLITE_OK, true}, "只读"}),
    [](const auto& info) { return std::string(info.param.label); });

// While one copy of the program has the file, a second one neither reads nor
// writes it: start-up ends with a plain message and the file stays.
enum class Holder { OtherProcess, SameProcess };

// Each parameter value chooses where the first copy runs: in a forked child or in this same
// process.
class SecondCopy : public ::testing::TestWithParam<Holder> {
protected:
    TempDir dir_;
};

TEST_P(SecondCopy, IsToldTheFileIsInUse)
{
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    {
        // Creates the file with one task and closes it again, so the first copy opens an existing
        // database.
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
        ASSERT_TRUE(db.AppendTask(Sample(1)));
    }

    // The first copy: here, or in a child that opens, reports, waits for a
    // word, then adds a task and ends.
    std::unique_ptr<TaskDatabase> first;
    // `toChild` carries the go-ahead to the child and `fromChild` carries its open result back.
    // They stay at -1 in the same-process case.
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    pid_t child = -1;
    if (GetParam() == Holder::SameProcess) {
        first = std::make_unique<TaskDatabase>();
        ASSERT_TRUE(OpenTaskDatabase(*first, path, kKey)) << first->LastErrorText();
    } else {
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(fromChild), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TaskDatabase db;
            // The child reports 'y' or 'n' before blocking, so the parent never tests the second
            // copy before the first holds the file.
            char ok = OpenTaskDatabase(db, path, kKey) ? 'y' : 'n';
            (void)!write(fromChild[1], &ok, 1);
            char go = 0;
            (void)!read(toChild[0], &go, 1);
            // `_exit` ends the child without running the parent's gtest teardown or atexit
            // handlers. Exit code 3 marks a failed append.
            _exit(db.AppendTask(Sample(2)) ? 0 : 3);
        }
        char ok = 0;
        // Blocks until the child has tried to open the file.
        ASSERT_EQ(read(fromChild[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y') << "the first copy could not open the file";
    }
    // Captured while the first copy holds the file, so any write by the refused second copy would
    // show up.
    const std::string before = ReadFileBytes(path);

    TaskDatabase second;
    EXPECT_FALSE(OpenTaskDatabase(second, path, kKey));
    EXPECT_FALSE(second.IsOpen());
    // The whole message is compared, not a part of it.
    EXPECT_EQ(second.LastErrorText(), "任务数据库 " + path.string() + " 正被另一个Vornix时间使用。");
    EXPECT_EQ(ReadFileBytes(path), before);
    // A busy file must not be taken for a damaged one and moved aside.
    EXPECT_TRUE(Backups(dir_.Dir()).empty());

    // The first copy goes on writing as before.
    if (first) {
        ASSERT_TRUE(first->AppendTask(Sample(2))) << first->LastErrorText();
        // Closing the first copy releases the file so the final `OpenTaskDatabase` can take it.
        first.reset();
    } else {
        // One byte lets the child append Sample(2) and exit. `waitpid` then collects its status.
        ASSERT_EQ(write(toChild[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first copy's write failed";
        // The pipes exist only in the other-process branch, so they are closed only there.
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(fd);
    }
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, path, kKey)) << db.LastErrorText();
    // Sample(2) written by the first copy after the refusal must follow Sample(1).
    EXPECT_EQ(db.ReadAllTasks(), (std::vector<TimeTask>{Sample(1), Sample(2)}));
}

INSTANTIATE_TEST_SUITE_P(Holders, SecondCopy,
                         ::testing::Values(Holder::OtherProcess, Holder::SameProcess),
                         [](const auto& info) {
                             // Names the instances "other_process" and "same_process".
                             return info.param == Holder::OtherProcess ? "other_process" : "same_process";
                         });

}  // namespace
}  // namespace vornix
