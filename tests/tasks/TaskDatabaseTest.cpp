/*
 * Tests `TaskDatabase` and `OpenTaskDatabase` on real files in a temporary directory. Start-up
 * must create the fixed ten-field protected table when nothing is there. It keeps a matching file
 * and otherwise moves the file aside to a `.bak` name beside it before creating a new one. Later
 * tests cover record navigation, deletion marks and `Purge`, `Clear`, field kinds, byte widths per
 * field, and durability of each kind of write after SIGKILL. `RawSql` and `Overwrite` bypass the
 * store to build damaged or foreign layouts.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/TextCodec.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabaseFiles.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix {
namespace {

class TaskDatabaseFile : public ::testing::Test {
protected:
    // Every `TaskDatabaseFile` test uses the same database name inside its own temporary
    // directory.
    fs::path DbPath() const { return dir_.Dir() / "Vornix时间.edb"; }

    TempDir dir_;
};

TEST_F(TaskDatabaseFile, FirstStartCreatesAnEmptyProtectedTable)
{
    TaskDatabase db;
    fs::path moved;
    // The optional fourth argument receives the path a file was moved to. It stays empty when
    // nothing was moved.
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey, &moved)) << db.LastErrorText();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(db.FieldCount(), 10);
    EXPECT_EQ(db.Fields(), TaskFieldDefs());
    EXPECT_EQ(db.RecordCount(), 0);
    db.Close();

    TaskDatabase other;
    // An empty password and a wrong one must both fail, so the new file is protected and only
    // `kKey` opens it.
    EXPECT_FALSE(other.Open(DbPath(), ""));
    EXPECT_FALSE(other.Open(DbPath(), "别的密码"));
    EXPECT_TRUE(other.Open(DbPath(), kKey)) << other.LastErrorText();
    EXPECT_TRUE(Backups(dir_.Dir()).empty());
}

TEST_F(TaskDatabaseFile, TasksSurviveReopenInFileOrder)
{
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(db.AppendTask(Sample(i))) << db.LastErrorText();
        // Record numbers start at 1, so after five appends the current record is the last one, 5.
        EXPECT_EQ(db.CurrentRecord(), 5);
    }
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    const auto all = db.ReadAllTasks();
    ASSERT_EQ(all.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)], Sample(i));
        // `GoTo` takes 1-based record numbers and must agree with the order of `ReadAllTasks`.
        ASSERT_TRUE(db.GoTo(i + 1));
        EXPECT_EQ(db.ReadTask(), Sample(i));
    }
}

// What lies at the path before the program starts, and whether start-up must
// move it aside.
struct StartupCase {
    const char* label;
    std::function<void(const fs::path&)> prepare;
    // True when start-up must rename the old file to a backup instead of keeping it.
    bool movedAside;
    // Record count right after start-up: the kept records, or 0 for a new file.
    int recordsAfter;
};

std::ostream& operator<<(std::ostream& os, const StartupCase& c)
{
    return os << c.label;
}

// Runs SQL on a protected file beneath the store, to build layouts it never writes.
void RawSql(const fs::path& path, std::string_view password, const char* sql)
{
    // The handle is owned by `db` right after `sqlite3_open`, so it is closed even when a later
    // ASSERT returns early.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    ASSERT_EQ(rc, SQLITE_OK);
    // The password is converted to GB18030 before keying, so that `kKey` and other passwords match
    // what the store uses.
    const std::string key = Utf8ToGb18030(password);
    ASSERT_EQ(sqlite3_key(raw, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    // The format the store writes; SQLCipher 3 ignores the pragma and has it by default.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    // On failure the SQLite error message is shown.
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
}

// Replaces bytes in place without changing the file's length. The ASSERT refuses a range past the
// end.
void Overwrite(const fs::path& path, std::size_t offset, const std::string& bytes)
{
    std::string all = ReadFileBytes(path);
    ASSERT_LE(offset + bytes.size(), all.size());
    all.replace(offset, bytes.size(), bytes);
    WriteFileBytes(path, all);
}

class Startup : public ::testing::TestWithParam<StartupCase> {
protected:
    TempDir dir_;
};

TEST_P(Startup, OpensOrMovesAsideAndCreates)
{
    const StartupCase& c = GetParam();
    const fs::path path = dir_.Dir() / "Vornix时间.edb";
    // Builds whatever the case needs at `path`. The "no_file" case builds nothing.
    c.prepare(path);
    const bool existed = fs::exists(path);
    // For a file that did not exist there is nothing to compare, so `before` stays empty.
    const std::string before = existed ? ReadFileBytes(path) : std::string();

    TaskDatabase db;
    fs::path moved;
    ASSERT_TRUE(OpenTaskDatabase(db, path, kKey, &moved)) << db.LastErrorText();
    EXPECT_EQ(db.FieldCount(), 10);
    EXPECT_EQ(db.Fields(), TaskFieldDefs());
    EXPECT_EQ(db.RecordCount(), c.recordsAfter);

    const auto backups = Backups(dir_.Dir());
    if (c.movedAside) {
        ASSERT_EQ(backups.size(), 1u);
        // The reported path must be the one backup found, and it must hold the old bytes
        // unchanged.
        EXPECT_EQ(moved, backups[0]);
        EXPECT_EQ(ReadFileBytes(backups[0]), before) << "the old file is kept unchanged";
        EXPECT_EQ(backups[0].parent_path(), path.parent_path());
        // The backup name starts with the database name plus a dot and ends in `.bak`.
        EXPECT_TRUE(backups[0].filename().string().starts_with("Vornix时间.edb."));
    } else {
        EXPECT_TRUE(backups.empty());
        EXPECT_TRUE(moved.empty());
    }
    // Whatever was there, the file now opens with the key and with nothing else.
    db.Close();
    TaskDatabase again;
    EXPECT_TRUE(again.Open(path, kKey)) << again.LastErrorText();
    // The new file must refuse an empty password as well.
    EXPECT_FALSE(TaskDatabase().Open(path, ""));
    // Nothing half-built is left beside it.
    for (const auto& e : fs::directory_iterator(dir_.Dir()))
        EXPECT_TRUE(e.path() == path || e.path().extension() == ".bak") << e.path();
}

// "ten_fields" is the only prepared file that is kept. A wrong field count, another password, no
// protection, non-database bytes, an empty file, a damaged first page, a gap in field numbers, a
// field row without a column, or a file holding only another table all lead to a move aside.
INSTANTIATE_TEST_SUITE_P(
    Files, Startup,
    ::testing::Values(
        StartupCase{"no_file", [](const fs::path&) {}, false, 0},
        StartupCase{"ten_fields", [](const fs::path& p) { ProtectedFile(p, TaskFieldDefs(), kKey, 3); },
                    false, 3},
        StartupCase{"nine_fields", [](const fs::path& p) { ProtectedFile(p, FieldsOfCount(9), kKey, 2); },
                    true, 0},
        StartupCase{"eleven_fields",
                    [](const fs::path& p) { ProtectedFile(p, FieldsOfCount(11), kKey, 2); }, true, 0},
        StartupCase{"other_password",
                    [](const fs::path& p) { ProtectedFile(p, TaskFieldDefs(), "别的密码", 2); }, true, 0},
        StartupCase{"unprotected", [](const fs::path& p) { ProtectedFile(p, TaskFieldDefs(), "", 2); },
                    true, 0},
        StartupCase{"not_a_database",
                    [](const fs::path& p) { WriteFileBytes(p, std::string(5000, '\x5a') + "任务"); }, true, 0},
        StartupCase{"empty_file", [](const fs::path& p) { WriteFileBytes(p, ""); }, true, 0},
        StartupCase{"damaged_first_page",
                    [](const fs::path& p) {
                        ProtectedFile(p, TaskFieldDefs(), kKey, 2);
                        // Sixteen bytes at offset 200 damage the first page of the protected file.
                        Overwrite(p, 200, std::string(16, '\x5a'));
                    },
                    true, 0},
        StartupCase{"fields_out_of_order",
                    [](const fs::path& p) {
                        ProtectedFile(p, TaskFieldDefs(), kKey, 2);
                        // Renumbering field 10 to 12 keeps ten rows but leaves a gap at 10.
                        RawSql(p, kKey, "UPDATE fields SET no = 12 WHERE no = 10");
                    },
                    true, 0},
        StartupCase{"field_without_column",
                    [](const fs::path& p) {
                        ProtectedFile(p, TaskFieldDefs(), kKey, 2);
                        // Adds an eleventh field row without a matching column in the records
                        // table.
                        RawSql(p, kKey, "INSERT INTO fields VALUES (11, '额外', 1, 20)");
                    },
                    true, 0},
        StartupCase{"other_tables", [](const fs::path& p) { RawSql(p, kKey, "CREATE TABLE t (x)"); },
                    true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TaskDatabaseFile, MovedAsideTasksCanBeRecovered)
{
    {
        TaskDatabase db;
        // The first start-up creates a file keyed with an old password.
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), "旧的密码"));
        ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2)}));
    }
    TaskDatabase db;
    fs::path moved;
    // Opening with `kKey` fails on that file, so it is moved aside and a new empty one is created.
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey, &moved));
    EXPECT_EQ(db.RecordCount(), 0);
    TaskDatabase old;
    // The moved file must still open with its own old password and hold both tasks.
    ASSERT_TRUE(old.Open(moved, "旧的密码")) << old.LastErrorText();
    EXPECT_EQ(old.ReadAllTasks(), (std::vector<TimeTask>{Sample(1), Sample(2)}));
}

TEST_F(TaskDatabaseFile, SecondMoveAsideGetsItsOwnName)
{
    for (int i = 0; i < 2; ++i) {
        // Different junk in each round ("junk 0", then "junk 1") shows whether the second backup
        // overwrote the first.
        WriteFileBytes(DbPath(), "junk " + std::to_string(i));
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    }
    const auto backups = Backups(dir_.Dir());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_NE(ReadFileBytes(backups[0]), ReadFileBytes(backups[1]));
}

TEST_F(TaskDatabaseFile, CreateFailureIsReportedWithoutThePassword)
{
    // A regular file used as a parent directory makes creation fail.
    const fs::path notADir = dir_.Dir() / "file";
    WriteFileBytes(notADir, "x");
    TaskDatabase db;
    EXPECT_FALSE(OpenTaskDatabase(db, notADir / "Vornix时间.edb", kKey));
    const std::string error = db.LastErrorText();
    EXPECT_NE(error.find("Vornix时间.edb"), std::string::npos) << error;
    EXPECT_EQ(error.find(kKey), std::string::npos);
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(TaskDatabaseFile, SomethingThatIsNoFileIsLeftAlone)
{
    // A directory at the database path is not a file, so start-up must fail without renaming it or
    // touching what it contains.
    fs::create_directory(DbPath());
    WriteFileBytes(DbPath() / "inside", "keep");
    TaskDatabase db;
    fs::path moved;
    EXPECT_FALSE(OpenTaskDatabase(db, DbPath(), kKey, &moved));
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(Backups(dir_.Dir()).empty());
    EXPECT_EQ(ReadFileBytes(DbPath() / "inside"), "keep");
    EXPECT_NE(db.LastErrorText().find("Vornix时间.edb"), std::string::npos);
}

TEST_F(TaskDatabaseFile, CreateReplacesAFileInOneStep)
{
    // The file being replaced has another password and the standard ten fields.
    ProtectedFile(DbPath(), TaskFieldDefs(), "别的密码", 2);
    TaskDatabase db;
    // `Create` does not check the field count, so three fields are accepted.
    ASSERT_TRUE(db.Create(DbPath(), FieldsOfCount(3), kKey)) << db.LastErrorText();
    EXPECT_EQ(db.FieldCount(), 3);
    EXPECT_EQ(db.RecordCount(), 0);
    db.Close();
    EXPECT_FALSE(db.Open(DbPath(), "别的密码"));
    ASSERT_TRUE(db.Open(DbPath(), kKey)) << db.LastErrorText();
    EXPECT_EQ(db.Fields(), FieldsOfCount(3));
    db.Close();
    // The directory must contain only the database: no journal, temporary file or backup.
    for (const auto& e : fs::directory_iterator(dir_.Dir()))
        EXPECT_EQ(e.path(), DbPath()) << "left beside it";
}

// Ten fields of other kinds still open (only the count is checked) and read
// as tasks: texts as logicals ("真" or a non-zero number), logicals as "真"/"假".
TEST_F(TaskDatabaseFile, FieldsOfOtherKindsAreConverted)
{
    std::vector<FieldDef> swapped = TaskFieldDefs();
    // Fields 1 and 2, normally logical, become text, and field 4, normally text, becomes logical.
    swapped[0] = {"启动", FieldKind::Text, 10};
    swapped[1] = {"类型", FieldKind::Text, 10};
    swapped[3] = {"时间", FieldKind::Logical, 0};
    ProtectedFile(DbPath(), swapped, kKey, 0);
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    // `OpenTaskDatabase` keeps this file, since only the count of ten is checked.
    ASSERT_EQ(db.Fields(), swapped);
    ASSERT_TRUE(db.AddBlankRecord());
    // Record 1: "真" for started, "0" for fixed-point, true for time. Record 2 sets "2" and "假" and
    // leaves time blank, so time reads false.
    ASSERT_TRUE(db.WriteField(1, FieldValue::Text("真")));
    ASSERT_TRUE(db.WriteField(2, FieldValue::Text("0")));
    ASSERT_TRUE(db.WriteField(4, FieldValue::Logical(true)));
    ASSERT_TRUE(db.AddBlankRecord());
    ASSERT_TRUE(db.WriteField(1, FieldValue::Text("2")));
    ASSERT_TRUE(db.WriteField(2, FieldValue::Text("假")));

    const auto all = db.ReadAllTasks();
    ASSERT_EQ(all.size(), 2u);
    // "真" and "2" both read as true. "0" and "假" read as false. Logical true in time reads back as
    // "真", and the blank one as "假".
    EXPECT_TRUE(all[0].started);
    EXPECT_FALSE(all[0].fixedPoint);
    EXPECT_EQ(all[0].time, "真");
    EXPECT_TRUE(all[1].started);
    EXPECT_FALSE(all[1].fixedPoint);
    EXPECT_EQ(all[1].time, "假");
    ASSERT_TRUE(db.GoTo(1));
    EXPECT_EQ(db.ReadTask(), all[0]);

    // Writing a task stores each value in its field's own kind.
    TimeTask t = Sample(2);
    t.time = "1";
    // Sample(2) is started, so text field 1 gets "真". Time "1" is a non-zero number, so logical
    // field 4 becomes true.
    ASSERT_TRUE(db.WriteTask(t));
    EXPECT_EQ(db.ReadField(1).text, "真");
    EXPECT_TRUE(db.ReadField(4).logical);
}

// Marks, purge and renumbering.
struct PurgeCase {
    // Deleting the same record twice counts once.
    std::vector<int> deleted;  // record numbers of 1..5
    // A case that deletes nothing leaves all five, and one that deletes all five leaves none.
    std::vector<int> remaining;  // Sample numbers left, in order
};

class Purge : public TaskDatabaseFile, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(Purge, RenumbersWithoutGaps)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(db.AppendTask(Sample(i)));
    for (int r : GetParam().deleted) {
        ASSERT_TRUE(db.GoTo(r));
        ASSERT_TRUE(db.Delete());
        // `Delete` only marks the current record, and `IsDeleted` reports that mark.
        EXPECT_TRUE(db.IsDeleted());
    }
    // Marked records keep their numbers until the purge.
    EXPECT_EQ(db.RecordCount(), 5);
    ASSERT_TRUE(db.GoTo(5));
    // A marked record is still there and still readable by its number before the purge.
    EXPECT_EQ(db.ReadTask(), Sample(5));
    ASSERT_TRUE(db.Purge());
    std::vector<TimeTask> expected;
    for (int n : GetParam().remaining)
        expected.push_back(Sample(n));
    EXPECT_EQ(db.RecordCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(db.GoTo(static_cast<int>(i) + 1));
        EXPECT_EQ(db.ReadTask(), expected[i]) << "record " << i + 1;
        EXPECT_FALSE(db.IsDeleted());
    }
    // No record may follow the last survivor.
    EXPECT_FALSE(db.GoTo(static_cast<int>(expected.size()) + 1));
    db.Close();
    ASSERT_TRUE(db.Open(DbPath(), kKey));
    // The renumbered order must hold after the file is closed and opened again.
    EXPECT_EQ(db.ReadAllTasks(), expected);
    // A new record goes after the survivors.
    ASSERT_TRUE(db.AppendTask(Sample(9)));
    expected.push_back(Sample(9));
    EXPECT_EQ(db.ReadAllTasks(), expected);
}

INSTANTIATE_TEST_SUITE_P(Marks, Purge,
                         ::testing::Values(PurgeCase{{2}, {1, 3, 4, 5}},
                                           PurgeCase{{1, 3, 5}, {2, 4}},
                                           PurgeCase{{5}, {1, 2, 3, 4}},
                                           PurgeCase{{2, 2}, {1, 3, 4, 5}},
                                           PurgeCase{{}, {1, 2, 3, 4, 5}},
                                           PurgeCase{{1, 2, 3, 4, 5}, {}}));

TEST_F(TaskDatabaseFile, ClearRemovesEveryRecord)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2)}));
    ASSERT_TRUE(db.Clear());
    EXPECT_EQ(db.RecordCount(), 0);
    // After `Clear` there is no current record, which shows as 0.
    EXPECT_EQ(db.CurrentRecord(), 0);
    EXPECT_FALSE(db.GoTo(1));
    ASSERT_TRUE(db.AddBlankRecord());
    EXPECT_EQ(db.CurrentRecord(), 1);
    // A blank record reads back as a default `TimeTask`.
    EXPECT_EQ(db.ReadTask(), TimeTask{});
}

TEST_F(TaskDatabaseFile, FieldsReadAndWriteInTheirKinds)
{
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    ASSERT_TRUE(db.AddBlankRecord());
    const FieldValue blankLogical = db.ReadField(kFieldStarted);
    EXPECT_EQ(blankLogical.kind, FieldKind::Logical);
    // A blank logical field reads as false with kind Logical.
    EXPECT_FALSE(blankLogical.logical);
    ASSERT_TRUE(db.WriteField(kFieldStarted, FieldValue::Logical(true)));
    ASSERT_TRUE(db.WriteField(kFieldNotes, FieldValue::Text("备注")));
    EXPECT_TRUE(db.ReadField(kFieldStarted).logical);
    EXPECT_EQ(db.ReadField(kFieldNotes).kind, FieldKind::Text);
    EXPECT_EQ(db.ReadField(kFieldNotes).text, "备注");
    // The wrong kind and a field out of range are refused.
    EXPECT_FALSE(db.WriteField(kFieldNotes, FieldValue::Logical(true)));
    EXPECT_FALSE(db.WriteField(kFieldStarted, FieldValue::Text("真")));
    // Field numbers run from 1 to 10, so 0 and 11 are refused.
    EXPECT_FALSE(db.WriteField(0, FieldValue::Text("x")));
    EXPECT_FALSE(db.WriteField(11, FieldValue::Text("x")));
    // The refused writes left the earlier value in place.
    EXPECT_EQ(db.ReadField(kFieldNotes).text, "备注");
}

// A text wider than its field is refused whole; nothing of the write is kept.
struct WidthCase {
    // A 1-based field number, one of the time, close or notes constants.
    int field;
    std::string text;
    bool fits;
};

std::ostream& operator<<(std::ostream& os, const WidthCase& c)
{
    // Names the case by field and UTF-8 byte size, since the texts are long.
    return os << "field " << c.field << ", " << c.text.size() << " UTF-8 bytes";
}

std::string Repeat(std::string_view s, int n)
{
    // Concatenates n copies of `s`. For n <= 0 the result is empty.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class FieldWidth : public TaskDatabaseFile, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(FieldWidth, RefusesTooLongTexts)
{
    const WidthCase& c = GetParam();
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    // Record 1 holds Sample(1). Each step below tries to change it or add a record.
    ASSERT_TRUE(db.AppendTask(Sample(1)));

    // The first write sets one field alone. `WriteTask` and `AppendTask` then try the same text
    // inside a whole task.
    EXPECT_EQ(db.WriteField(c.field, FieldValue::Text(c.text)), c.fits);
    TimeTask changed = Sample(1);
    // `popup` changes in every case, so a refused `WriteTask` that kept part of the task would
    // show.
    changed.popup = "changed too";
    switch (c.field) {
    case kFieldTime: changed.time = c.text; break;
    case kFieldClose: changed.close = c.text; break;
    case kFieldNotes: changed.notes = c.text; break;
    default: break;
    }
    // `WriteTask` overwrites record 1. `AppendTask` then adds record 2 and makes it current.
    EXPECT_EQ(db.WriteTask(changed), c.fits);
    EXPECT_EQ(db.AppendTask(changed), c.fits);
    if (c.fits) {
        // The record read here is the one just appended.
        EXPECT_EQ(db.ReadTask(), changed);
        EXPECT_EQ(db.RecordCount(), 2);
        return;
    }
    const std::string error = db.LastErrorText();
    // Field constants are 1-based and `TaskFieldDefs` is 0-based.
    const FieldDef& def = TaskFieldDefs()[static_cast<std::size_t>(c.field - 1)];
    EXPECT_NE(error.find(def.name), std::string::npos) << error;
    // The message must name the field and its byte limit.
    EXPECT_NE(error.find(std::to_string(def.maxBytes)), std::string::npos) << error;
    EXPECT_EQ(db.RecordCount(), 1);
    ASSERT_TRUE(db.GoTo(1));
    // Record 1 must be unchanged, popup included, so none of the three refused writes kept
    // anything.
    EXPECT_EQ(db.ReadTask(), Sample(1));
}

// Widths are counted in GBK bytes, with two per Chinese character. Time holds 100: 50 × 2 fits and
// one more byte does not. Close holds 50: 25 × 2 or 24 × 2 + 2 fits, while 24 × 2 + 3 = 51 does
// not. Notes holds 512.
INSTANTIATE_TEST_SUITE_P(
    Texts, FieldWidth,
    ::testing::Values(WidthCase{kFieldTime, Repeat("时", 50), true},
                      WidthCase{kFieldTime, Repeat("时", 50) + "x", false},
                      WidthCase{kFieldTime, Repeat("x", 100), true},
                      WidthCase{kFieldTime, Repeat("x", 101), false},
                      WidthCase{kFieldClose, Repeat("关", 25), true},
                      WidthCase{kFieldClose, Repeat("关", 24) + "ab", true},
                      WidthCase{kFieldClose, Repeat("关", 24) + "abc", false},
                      // A character outside GBK takes four bytes.
                      WidthCase{kFieldClose, Repeat("\xF0\xA0\x80\x80", 12) + "ab", true},
                      WidthCase{kFieldClose, Repeat("\xF0\xA0\x80\x80", 13), false},
                      WidthCase{kFieldNotes, Repeat("备", 256), true},
                      WidthCase{kFieldNotes, Repeat("备", 256) + " ", false}));

// A write that returned is in the file even if the writer dies right after.
struct DurableCase {
    const char* label;
    // Returns true only when every step of the write reported success.
    std::function<bool(TaskDatabase&)> write;  // runs in the child on records Sample(1..3)
    std::vector<TimeTask> expected;
};

std::ostream& operator<<(std::ostream& os, const DurableCase& c)
{
    return os << c.label;
}

class Durability : public TaskDatabaseFile, public ::testing::WithParamInterface<DurableCase> {};

TEST_P(Durability, WriteSurvivesSigkill)
{
    {
        // Sets up three tasks and closes the database before forking, so the child starts from a
        // closed file.
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
        ASSERT_TRUE(db.AppendTasks({Sample(1), Sample(2), Sample(3)}));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TaskDatabase db;
        // The child runs its own start-up and then the case's write.
        const bool ok = OpenTaskDatabase(db, DbPath(), kKey) && GetParam().write(db);
        if (ok)
            raise(SIGKILL);
        // Exit code 3 marks a failed open or write, which the parent's `WIFSIGNALED` check
        // reports.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write in the child failed";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    EXPECT_EQ(db.ReadAllTasks(), GetParam().expected);
    // No backup shows that start-up kept the file instead of treating it as damaged.
    EXPECT_TRUE(Backups(dir_.Dir()).empty());
}

TimeTask Started(TimeTask t, bool started)
{
    // Takes `t` by value and returns the copy with only `started` changed.
    t.started = started;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, Durability,
    ::testing::Values(
        DurableCase{"append", [](TaskDatabase& db) { return db.AppendTask(Sample(7)); },
                    {Sample(1), Sample(2), Sample(3), Sample(7)}},
        DurableCase{"write_field",
                    [](TaskDatabase& db) {
                        // Sample(2) is not started, so the stored flag changes only if this write
                        // survives.
                        return db.GoTo(2) && db.WriteField(kFieldStarted, FieldValue::Logical(true));
                    },
                    {Sample(1), Started(Sample(2), true), Sample(3)}},
        DurableCase{"write_task",
                    [](TaskDatabase& db) { return db.GoTo(3) && db.WriteTask(Sample(8)); },
                    {Sample(1), Sample(2), Sample(8)}},
        DurableCase{"delete_and_purge",
                    [](TaskDatabase& db) { return db.GoTo(1) && db.Delete() && db.Purge(); },
                    {Sample(2), Sample(3)}},
        DurableCase{"clear", [](TaskDatabase& db) { return db.Clear(); }, {}},
        DurableCase{"blank_record", [](TaskDatabase& db) { return db.AddBlankRecord(); },
                    {Sample(1), Sample(2), Sample(3), TimeTask{}}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix
