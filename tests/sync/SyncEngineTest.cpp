/*
 * Tests the sync engine end to end. Two task databases in separate temporary folders act as two
 * machines syncing through one calendar on a real local CalDAV server, and one test instead
 * scripts a fake HTTP server serving broken items. Fixture helpers add tasks, edit or remove them
 * by their popup text, and run one sync per call with a fresh client and engine, returning its
 * report. Some cases plug their own SyncLocal into the engine, forwarding to DatabaseLocal, to
 * make an edit mid-sync or to fail every local write. Parameterized fixtures repeat a scenario in
 * both directions or both orders of syncing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <tuple>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempDir.h"
#include "fakes/ZoneScope.h"
#include "sync/DavClient.h"
#include "sync/RadicaleServer.h"
#include "sync/BookLocal.h"
#include "sync/SyncEngine.h"
#include "sync/SyncLocal.h"
#include "sync/TaskEvent.h"

namespace vornix {
namespace {

// Builds a task with only time and popup text set, every other text field empty and the three
// flags fixed as true, true, false; tests compare whole synced tasks against it, so this is the
// shape a plain task is expected to keep.
TimeTask Fixed(const std::string& time, const std::string& popup)
{
    return TimeTask{true, true, false, time, popup, "", "", "", "", ""};
}

// Machines may hold the same tasks in another order.
std::vector<TimeTask> Sorted(std::vector<TimeTask> v)
{
    // Orders by time, then popup text; tasks equal on both keep no defined order, since std::sort
    // is not stable.
    std::sort(v.begin(), v.end(), [](const TimeTask& x, const TimeTask& y) {
        return std::tie(x.time, x.popup) < std::tie(y.time, y.popup);
    });
    return v;
}

// The record holding the task with this text, 0 when none does.
int RecordOf(TaskDatabase& db, const std::string& popup)
{
    // Record numbers are one-based: index i in the task list is record i + 1, so the third task is
    // record 3. The first task with matching text wins.
    const auto tasks = db.ReadAllTasks();
    for (std::size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i].popup == popup)
            return static_cast<int>(i) + 1;
    return 0;
}

// Two data folders standing for two machines, and one calendar on a real server.
class TwoMachines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixture members are already constructed by now, so the server's constructor has already
        // tried Start; it returns false without spawning when the program is missing.
        if (!test::RadicaleServer::Installed())
            GTEST_SKIP() << "radicale is not installed";
        // Failing here stops the test before either database is created.
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(a.Create(dirA.Dir() / "tasks.edb", TaskFieldDefs(), ""));
        ASSERT_TRUE(b.Create(dirB.Dir() / "tasks.edb", TaskFieldDefs(), ""));
    }

    // The server runs without a user file, so the credentials are passed but not checked; both
    // machines and any extra client share the collection /alice/cal/.
    DavAccount Account() const { return {server.Url("/alice/cal/"), "alice", "pw", ""}; }

    // Each call builds a new client and engine, so nothing but the database and the server carries
    // from one sync to the next, and RequestCount covers this sync alone.
    SyncReport Sync(TaskDatabase& db, int* requests = nullptr)
    {
        DavClient client(Account());
        SyncEngine engine(db, client, CurrentEventContext());
        SyncReport r = engine.Run();
        if (requests)
            *requests = client.RequestCount();
        return r;
    }

    // Both in step, each holding the tasks.
    void BothHold(const std::vector<TimeTask>& tasks)
    {
        // The first machine uploads, the second downloads, and the second must then hold exactly
        // these tasks, in any order.
        ASSERT_TRUE(a.AppendTasks(tasks));
        const SyncReport up = Sync(a);
        ASSERT_TRUE(up.ok) << up.reason;
        const SyncReport down = Sync(b);
        ASSERT_TRUE(down.ok) << down.reason;
        ASSERT_EQ(Sorted(b.ReadAllTasks()), Sorted(tasks));
    }

    // The edit goes through a full read and write of the record, as a user change would. A failed
    // ASSERT here returns only from this helper, not from the calling test.
    static void Change(TaskDatabase& db, const std::string& popup, const std::function<void(TimeTask&)>& edit)
    {
        ASSERT_TRUE(db.GoTo(RecordOf(db, popup)));
        TimeTask t = db.ReadTask();
        edit(t);
        ASSERT_TRUE(db.WriteTask(t));
    }

    // Removes the first task whose popup text matches, then purges the database.
    static void Remove(TaskDatabase& db, const std::string& popup)
    {
        ASSERT_TRUE(db.DeleteRecords({RecordOf(db, popup)}));
        ASSERT_TRUE(db.Purge());
    }

    // Pins the time zone so task times and calendar times convert the same on every host.
    test::ZoneScope zone{"Europe/Berlin"};
    // Declared before the folders and databases, so those are torn down first and the server is
    // stopped last.
    test::RadicaleServer server;
    test::TempDir dirA{"vornix-sync-a"}, dirB{"vornix-sync-b"};
    TaskDatabase a, b;
};

// Each direction: the machine that changes, then the one that follows.
class EachWay : public TwoMachines, public ::testing::WithParamInterface<bool> {
protected:
    // True makes the first machine the one that changes and the second the one that follows.
    TaskDatabase& Here() { return GetParam() ? a : b; }
    TaskDatabase& There() { return GetParam() ? b : a; }
};

TEST_P(EachWay, AddChangeAndRemoveReachTheOtherMachine)
{
    BothHold({Fixed("每天 08:30:00", "起床")});

    ASSERT_TRUE(Here().AppendTask(Fixed("星期一三五 09:00:00 周限二四", "开会")));
    SyncReport sent = Sync(Here());
    ASSERT_TRUE(sent.ok) << sent.reason;
    // Only the new task counts; the one already in step is not sent again.
    EXPECT_EQ(sent.sent, 1);
    SyncReport got = Sync(There());
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.received, 1);
    EXPECT_EQ(Sorted(There().ReadAllTasks()), Sorted(Here().ReadAllTasks()));

    Change(Here(), "起床", [](TimeTask& t) {
        t.popup = "起床了";
        t.time = "每天 07:45:00";
        // Notes holding a line break must survive the round trip unchanged.
        t.notes = "第二行\n备注";
    });
    ASSERT_TRUE(Sync(Here()).ok);
    got = Sync(There());
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.received, 1);
    EXPECT_EQ(Sorted(There().ReadAllTasks()), Sorted(Here().ReadAllTasks()));

    Remove(Here(), "起床了");
    sent = Sync(Here());
    // removedThere counts items deleted from the server, removedHere tasks deleted locally.
    EXPECT_EQ(sent.removedThere, 1);
    got = Sync(There());
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.removedHere, 1);
    EXPECT_EQ(Sorted(There().ReadAllTasks()), Sorted(Here().ReadAllTasks()));
    // Only the added task remains on both machines.
    ASSERT_EQ(There().ReadAllTasks().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Directions, EachWay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FromFirst" : "FromSecond"; });

// The first machine syncs first, so the server holds its version. The second then merges field by
// field: the notes come from the first, its own audio is kept, and the popup text, changed on both
// sides, goes to the server's value with one conflict message.
TEST_F(TwoMachines, BothChangedMergeFieldByFieldAndTheServerWinsAClash)
{
    BothHold({Fixed("每天 08:30:00", "起床")});
    Change(a, "起床", [](TimeTask& t) {
        t.popup = "甲的提示";
        t.notes = "甲的备注";
    });
    Change(b, "起床", [](TimeTask& t) {
        t.popup = "乙的提示";
        t.audio = "/home/u/乙.mp3";
    });
    ASSERT_TRUE(Sync(a).ok);
    const SyncReport merged = Sync(b);
    ASSERT_TRUE(merged.ok) << merged.reason;
    ASSERT_EQ(merged.conflicts.size(), 1u);
    EXPECT_EQ(merged.conflicts[0], "同步冲突：提示：本机的“乙的提示”换成了服务器的“甲的提示”");
    TimeTask expected = Fixed("每天 08:30:00", "甲的提示");
    expected.notes = "甲的备注";
    expected.audio = "/home/u/乙.mp3";
    EXPECT_EQ(b.ReadAllTasks(), std::vector<TimeTask>{expected});
    // The first machine now pulls the merged task, including the audio it never had.
    ASSERT_TRUE(Sync(a).ok);
    EXPECT_EQ(a.ReadAllTasks(), std::vector<TimeTask>{expected});
    // In step again: nothing more to merge either way.
    EXPECT_TRUE(Sync(b).conflicts.empty());
}

// Removed on one machine, changed on the other, in either order of syncing:
// the change wins and the task is back on both.
class RemovedAndChanged : public TwoMachines, public ::testing::WithParamInterface<bool> {};

TEST_P(RemovedAndChanged, TheChangeWins)
{
    // The second task is a bystander that must come through untouched.
    BothHold({Fixed("每天 08:30:00", "起床"), Fixed("每天 09:00:00", "早饭")});
    Remove(a, "起床");
    Change(b, "起床", [](TimeTask& t) { t.popup = "起床，改过"; });
    const bool removerFirst = GetParam();
    // Runs the remover or the changer first according to the parameter; the two further syncs let
    // each machine take up the other's result.
    ASSERT_TRUE(Sync(removerFirst ? a : b).ok);
    ASSERT_TRUE(Sync(removerFirst ? b : a).ok);
    ASSERT_TRUE(Sync(a).ok);
    ASSERT_TRUE(Sync(b).ok);
    const std::vector<TimeTask> expected = {Fixed("每天 08:30:00", "起床，改过"), Fixed("每天 09:00:00", "早饭")};
    EXPECT_EQ(Sorted(a.ReadAllTasks()), expected);
    EXPECT_EQ(Sorted(b.ReadAllTasks()), expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, RemovedAndChanged, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RemoverSyncsFirst" : "ChangerSyncsFirst"; });

TEST_F(TwoMachines, TaskWithSomethingToRunArrivesStopped)
{
    // A task that opens a program and one that closes the system count as having something to run;
    // the third has only a sound.
    TimeTask run = Fixed("每天 08:30:00", "备份");
    run.open = "/usr/bin/backup";
    TimeTask power = Fixed("每天 23:00:00", "关机");
    power.close = "关机(停止Windows的工作)";
    TimeTask plain = Fixed("每天 12:00:00", "午饭");
    plain.audio = "/home/u/铃声.mp3";
    ASSERT_TRUE(a.AppendTasks({run, power, plain}));
    ASSERT_TRUE(Sync(a).ok);
    const SyncReport got = Sync(b);
    ASSERT_TRUE(got.ok) << got.reason;
    // Both tasks with something to run are reported as held.
    EXPECT_EQ(got.held.size(), 2u);
    auto tasks = b.ReadAllTasks();
    ASSERT_EQ(tasks.size(), 3u);
    for (const TimeTask& t : tasks)
        EXPECT_EQ(t.started, t.popup == "午饭") << t.popup;

    // Still stopped after the other machine changes its text; the first
    // machine's copy stays started.
    Change(a, "备份", [](TimeTask& t) { t.popup = "备份文件"; });
    ASSERT_TRUE(Sync(a).ok);
    ASSERT_TRUE(Sync(b).ok);
    tasks = b.ReadAllTasks();
    const auto backup = std::find_if(tasks.begin(), tasks.end(), [&run](const TimeTask& t) { return t.open == run.open; });
    ASSERT_NE(backup, tasks.end());
    EXPECT_EQ(backup->popup, "备份文件");
    // A later change from the other machine does not start the held task.
    EXPECT_FALSE(backup->started);
    ASSERT_TRUE(Sync(a).ok);
    // The first machine's own copies were never stopped.
    for (const TimeTask& t : a.ReadAllTasks())
        EXPECT_TRUE(t.started) << t.popup;
}

TEST_F(TwoMachines, TimersAndSystemTimingStayOnTheirMachine)
{
    // Tasks with fixedPoint false stay local: of the three, only the fixed-time task is sent.
    TimeTask timer = Fixed("倒计时 5400 (1.5 时)", "休息");
    timer.fixedPoint = false;
    TimeTask system = Fixed("系统计时 01:30:00", "开机太久");
    system.fixedPoint = false;
    ASSERT_TRUE(a.AppendTasks({timer, system, Fixed("每天 08:30:00", "起床")}));
    const SyncReport up = Sync(a);
    ASSERT_TRUE(up.ok) << up.reason;
    EXPECT_EQ(up.sent, 1);
    ASSERT_TRUE(Sync(b).ok);
    EXPECT_EQ(b.ReadAllTasks(), std::vector<TimeTask>{Fixed("每天 08:30:00", "起床")});
    // The first machine still holds all three.
    EXPECT_EQ(a.ReadAllTasks().size(), 3u);
}

TEST_F(TwoMachines, NothingChangedIsOneRequestAndOneChangeAFew)
{
    BothHold({Fixed("每天 08:30:00", "起床")});
    int requests = 0;
    ASSERT_TRUE(Sync(a, &requests).ok);
    // With nothing changed since the last sync, a sync costs exactly one request.
    EXPECT_EQ(requests, 1);
    Change(a, "起床", [](TimeTask& t) { t.popup = "改"; });
    ASSERT_TRUE(Sync(a, &requests).ok);
    // One changed task costs at most three requests.
    EXPECT_LE(requests, 3);
}

TEST_F(TwoMachines, ChangesWaitWhileTheServerIsDown)
{
    BothHold({Fixed("每天 08:30:00", "起床")});
    // Stop waits for the process to end, so the next sync surely finds no listener.
    server.Stop();
    Change(a, "起床", [](TimeTask& t) { t.popup = "离线时改的"; });
    ASSERT_TRUE(a.AppendTask(Fixed("每天 10:00:00", "离线时加的")));
    const SyncReport down = Sync(a);
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.reason, "无法连接服务器");
    // The failed sync leaves both local changes in place.
    EXPECT_EQ(a.ReadAllTasks().size(), 2u);
    // The server comes back on the same port with the same store, so the account URL still works.
    ASSERT_TRUE(server.Start());
    const SyncReport back = Sync(a);
    ASSERT_TRUE(back.ok) << back.reason;
    // The edited task and the added one both go up once the server is back.
    EXPECT_EQ(back.sent, 2);
    ASSERT_TRUE(Sync(b).ok);
    EXPECT_EQ(Sorted(b.ReadAllTasks()), Sorted(a.ReadAllTasks()));
}

TEST_F(TwoMachines, OtherClientsEventsBecomeTasksOrAreLeftAloneOnce)
{
    // A second client writes events as another program would; it creates the collection because
    // neither machine has synced yet.
    DavClient other(Account());
    ASSERT_TRUE(other.MakeCalendar("cal").ok);
    const std::string simple =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-1\r\n"
        "DTSTAMP:20270101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20270412T080000\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:周会\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // A monthly rule on the last Friday has no task form, so this event must be left alone.
    const std::string lastFriday =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-2\r\n"
        "DTSTAMP:20270101T000000Z\r\nDTSTART:20270430T080000\r\n"
        "RRULE:FREQ=MONTHLY;BYDAY=-1FR\r\nSUMMARY:月末\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(other.Put(other.HrefFor("phone-1.ics"), simple, "").ok);
    const DavReply second = other.Put(other.HrefFor("phone-2.ics"), lastFriday, "");
    ASSERT_TRUE(second.ok);

    const SyncReport first = Sync(a);
    ASSERT_TRUE(first.ok) << first.reason;
    // The weekly Monday event becomes a Monday task at 08:00:00.
    EXPECT_EQ(a.ReadAllTasks(), std::vector<TimeTask>{Fixed("星期一 08:00:00", "周会")});
    ASSERT_EQ(first.leftAlone.size(), 1u);
    EXPECT_NE(first.leftAlone[0].find("重复规则不能表达"), std::string::npos);
    // An item left alone is reported only on the first sync that meets it.
    const SyncReport again = Sync(a);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.leftAlone.empty());
    // Never rewritten.
    const DavReply still = other.Get(other.HrefFor("phone-2.ics"));
    // An unchanged etag shows the engine never wrote over the event it could not express.
    EXPECT_EQ(still.etag, second.etag);
}

// The local side of a machine whose user edits a task while the sync runs:
// the edit lands just before the sync writes what came from the server.
class EditDuringSync final : public SyncLocal {
public:
    // Forwards every call to a DatabaseLocal on the same database, except that the first
    // ReplaceTask runs the edit first.
    EditDuringSync(TaskDatabase& db, std::function<void()> edit) : inner_(db), edit_(std::move(edit)) {}
    bool ReadSyncState(std::vector<SyncRow>& r, std::string& a, std::string& t) override { return inner_.ReadSyncState(r, a, t); }
    bool ReadTasks(std::vector<TimeTask>& t, std::vector<std::int64_t>& r) override { return inner_.ReadTasks(t, r); }
    LocalWrite ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task) override
    {
        // The edit runs once and is then cleared, so later replacements are plain forwards.
        if (edit_) {
            edit_();
            edit_ = nullptr;
        }
        return inner_.ReplaceTask(record, expected, task);
    }
    bool AddTask(const TimeTask& t, std::int64_t& r) override { return inner_.AddTask(t, r); }
    bool RemoveTasks(const std::vector<TaskRemoval>& t, std::vector<std::int64_t>& r) override { return inner_.RemoveTasks(t, r); }
    bool WriteSyncRow(const SyncRow& r) override { return inner_.WriteSyncRow(r); }
    bool RemoveSyncRow(const std::string& u) override { return inner_.RemoveSyncRow(u); }
    bool WriteSyncMark(const std::string& a, const std::string& t) override { return inner_.WriteSyncMark(a, t); }
    bool ClearSyncState() override { return inner_.ClearSyncState(); }
    std::string LastErrorText() const override { return inner_.LastErrorText(); }

private:
    DatabaseLocal inner_;
    std::function<void()> edit_;
};

TEST_F(TwoMachines, EditMadeWhileTheSyncRunsIsKeptAndMergedNextTime)
{
    BothHold({Fixed("每天 08:30:00", "起床")});
    Change(a, "起床", [](TimeTask& t) { t.popup = "甲改的提示"; });
    ASSERT_TRUE(Sync(a).ok);
    // The edit goes straight to the database, under the engine's own SyncLocal, just before the
    // engine writes the server's version.
    EditDuringSync local(b, [this] { Change(b, "起床", [](TimeTask& t) { t.notes = "乙边同步边改"; }); });
    DavClient client(Account());
    const SyncReport during = SyncEngine(local, client, CurrentEventContext()).Run();
    ASSERT_TRUE(during.ok) << during.reason;
    TimeTask edited = Fixed("每天 08:30:00", "起床");
    edited.notes = "乙边同步边改";
    // The server's popup text is not written over the user's edit: the task keeps its old text and
    // the new notes.
    EXPECT_EQ(b.ReadAllTasks(), std::vector<TimeTask>{edited});
    // The next sync merges both changes: the popup text from the first machine and the notes from
    // the second.
    ASSERT_TRUE(Sync(b).ok);
    TimeTask both = Fixed("每天 08:30:00", "甲改的提示");
    both.notes = "乙边同步边改";
    EXPECT_EQ(b.ReadAllTasks(), std::vector<TimeTask>{both});
    ASSERT_TRUE(Sync(a).ok);
    EXPECT_EQ(a.ReadAllTasks(), std::vector<TimeTask>{both});
}

// The running program syncs through its task book: rows and states follow.
TEST_F(TwoMachines, ThroughTheTaskBookTheListFollows)
{
    ASSERT_TRUE(a.AppendTasks({Fixed("每天 08:30:00", "起床"), Fixed("每天 09:00:00", "早饭")}));
    ASSERT_TRUE(Sync(a).ok);
    // The book is loaded from the second database first; BookLocal then writes through the book
    // and the database together.
    TaskBook book(b);
    ASSERT_TRUE(book.Load());
    BookLocal local(book, b);
    const auto syncB = [&] {
        DavClient client(Account());
        return SyncEngine(local, client, CurrentEventContext()).Run();
    };
    SyncReport r = syncB();
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(book.Count(), 2);
    // The book keeps one state per task row.
    EXPECT_EQ(book.States().size(), 2u);
    EXPECT_EQ(Sorted({book.Task(0), book.Task(1)}), Sorted(a.ReadAllTasks()));

    Change(a, "早饭", [](TimeTask& t) { t.popup = "早饭改"; });
    Remove(a, "起床");
    ASSERT_TRUE(Sync(a).ok);
    r = syncB();
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Task(0), Fixed("每天 09:00:00", "早饭改"));
    // The row's state follows the changed popup text.
    EXPECT_EQ(book.State(0).popup, "早饭改");
    EXPECT_EQ(b.ReadAllTasks(), std::vector<TimeTask>{book.Task(0)});

    // A new row added through the book counts as a local change and is sent on the next sync.
    ASSERT_GE(book.Add(Fixed("每天 10:00:00", "本机加的")), 0);
    r = syncB();
    EXPECT_EQ(r.sent, 1);
    ASSERT_TRUE(Sync(a).ok);
    EXPECT_EQ(Sorted(a.ReadAllTasks()), Sorted(b.ReadAllTasks()));
}

// A sync cut off (killed) after it wrote the items to the server and before
// it kept any row: nothing of its own local writes survived.
class CutOff final : public SyncLocal {
public:
    // Reads pass through to the database, but every write fails, so a sync can push items to the
    // server yet record no row, mark or local change.
    explicit CutOff(TaskDatabase& db) : inner_(db) {}
    bool ReadSyncState(std::vector<SyncRow>& r, std::string& a, std::string& t) override { return inner_.ReadSyncState(r, a, t); }
    bool ReadTasks(std::vector<TimeTask>& t, std::vector<std::int64_t>& r) override { return inner_.ReadTasks(t, r); }
    LocalWrite ReplaceTask(std::int64_t, const TimeTask&, const TimeTask&) override { return LocalWrite::Failed; }
    bool AddTask(const TimeTask&, std::int64_t&) override { return false; }
    bool RemoveTasks(const std::vector<TaskRemoval>&, std::vector<std::int64_t>&) override { return false; }
    bool WriteSyncRow(const SyncRow&) override { return false; }
    bool RemoveSyncRow(const std::string&) override { return false; }
    bool WriteSyncMark(const std::string&, const std::string&) override { return false; }
    bool ClearSyncState() override { return false; }
    std::string LastErrorText() const override { return "cut off"; }

private:
    DatabaseLocal inner_;
};

TEST_F(TwoMachines, SyncCutOffAfterItsWritesDoublesNothing)
{
    const std::vector<TimeTask> tasks = {Fixed("每天 08:30:00", "起床"), Fixed("仅一次 09:00:00", "一次")};
    ASSERT_TRUE(a.AppendTasks(tasks));
    CutOff cut(a);
    DavClient client(Account());
    // The report is ignored; only what reached the server matters here.
    SyncEngine(cut, client, CurrentEventContext()).Run();
    ASSERT_EQ(client.ListEtags().entries.size(), 2u);  // on the server, unknown to the rows

    // The next real sync must match the two server items to the local tasks rather than send or
    // pull them again: nothing sent, nothing received, still two items.
    const SyncReport again = Sync(a);
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(again.received, 0);
    EXPECT_EQ(a.ReadAllTasks(), tasks);
    EXPECT_EQ(client.ListEtags().entries.size(), 2u);
    // The second machine gets exactly the two tasks, with no duplicates.
    ASSERT_TRUE(Sync(b).ok);
    EXPECT_EQ(Sorted(b.ReadAllTasks()), Sorted(tasks));
}

TEST_F(TwoMachines, EmptyListingRemovesNothingHere)
{
    BothHold({Fixed("每天 08:30:00", "起床"), Fixed("每天 09:00:00", "早饭")});
    DavClient other(Account());
    const DavListing items = other.ListEtags();
    ASSERT_TRUE(items.ok);
    for (const DavEntry& e : items.entries)
        ASSERT_TRUE(other.Delete(e.href, e.etag).ok);
    // No token: the whole calendar is listed, and it is empty.
    ASSERT_TRUE(a.WriteSyncMark(Account().url, ""));
    const SyncReport r = Sync(a);
    // The sync is refused rather than deleting both local tasks.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "服务器上的日历是空的，为免删掉本机的任务，没有同步");
    EXPECT_EQ(a.ReadAllTasks().size(), 2u);
}

TEST_F(TwoMachines, SyncRowsLeaveTheTaskRecordsAsTheyWere)
{
    const std::vector<TimeTask> tasks = {Fixed("每天 08:30:00", "起床"), Fixed("仅一次 09:00:00", "一次")};
    ASSERT_TRUE(a.AppendTasks(tasks));
    ASSERT_TRUE(Sync(a).ok);
    std::vector<SyncRow> rows;
    std::string address, token;
    ASSERT_TRUE(a.ReadSyncState(rows, address, token));
    // One sync row per task, the account address and a token are all kept.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(address, Account().url);
    EXPECT_FALSE(token.empty());
    // Sync state takes no task records: the count stays at the two tasks.
    EXPECT_EQ(a.RecordCount(), 2);
    EXPECT_EQ(a.ReadAllTasks(), tasks);
    // Reopening the file shows the tasks and their records still intact.
    a.Close();
    ASSERT_TRUE(a.Open(dirA.Dir() / "tasks.edb", ""));
    EXPECT_EQ(a.ReadAllTasks(), tasks);
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// A server whose items are broken in every way but one: that one syncs, each
// other is refused with its reason, and nothing else goes wrong.
TEST(SyncEngineHostile, BrokenItemsAreRefusedAndTheRestSyncs)
{
    test::ZoneScope zone{"Europe/Berlin"};
    // Every item gets the same start and summary; extra lines go just before END:VEVENT.
    const auto event = [](const std::string& uid, const std::string& extra) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:" + uid +
               "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270412T080000\r\nSUMMARY:好的\r\n" + extra +
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // One good item, then bytes that are not iCalendar, a 2 MiB description, a rule repeating
    // every second, and a second item reusing the good item's UID.
    const std::map<std::string, std::string> items = {
        {"/u/cal/good.ics", event("good", "")},
        {"/u/cal/garbage.ics", "\x01\x02 not a calendar"},
        {"/u/cal/huge.ics", event("huge", "DESCRIPTION:" + std::string(2 * 1024 * 1024, 'x') + "\r\n")},
        {"/u/cal/endless.ics", event("endless", "RRULE:FREQ=SECONDLY\r\n")},
        {"/u/cal/twin.ics", event("good", "")},
    };
    test::LocalHttpServer server;
    // The fake server cannot tell WebDAV requests apart: the first is the
    // collection's probe, the second its listing.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Requests with no registered route end up here and are all answered with a 207 multistatus.
    server.Server().set_error_handler([&items, calls](const httplib::Request&, httplib::Response& res) {
        std::string body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
        // The first request gets the collection description, every later one the item listing.
        if (++*calls > 1) {
            for (const auto& [href, text] : items)
                body += "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>\"" +
                        std::to_string(text.size()) + "\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                        "</d:propstat></d:response>";
        } else {
            body += "<d:response><d:href>/u/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                    "<c:calendar xmlns:c=\"urn:ietf:params:xml:ns:caldav\"/></d:resourcetype></d:prop>"
                    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        }
        res.status = 207;
        res.set_content(body + "</d:multistatus>", "application/xml");
    });
    for (const auto& [href, text] : items) {
        // Each route captures its own copy of the item text.
        server.Server().Get(href, [text = text](const httplib::Request&, httplib::Response& res) {
            res.set_header("ETag", "\"" + std::to_string(text.size()) + "\"");
            res.set_content(text, "text/calendar");
        });
    }
    test::StopServerFirst stopFirst(server);
    test::TempDir dir{"vornix-sync-hostile"};
    TaskDatabase db;
    ASSERT_TRUE(db.Create(dir.Dir() / "tasks.edb", TaskFieldDefs(), ""));
    // No user or password: the fake server asks for none.
    DavClient client({server.Url("/u/cal/"), "", "", ""});
    const SyncReport r = SyncEngine(db, client, CurrentEventContext()).Run();
    ASSERT_TRUE(r.ok) << r.reason;
    // An event with a start but no rule becomes a one-time task on that date.
    EXPECT_EQ(db.ReadAllTasks(), std::vector<TimeTask>{Fixed("2027年4月12日 08:00:00", "好的")});
    EXPECT_EQ(r.received, 1);
    std::string left;
    for (const std::string& l : r.leftAlone)
        left += l + "\n";
    // All four broken items are refused; the joined reasons are printed if the count is wrong.
    EXPECT_EQ(r.leftAlone.size(), 4u) << left;
    // Each reason must name its item's file and the cause.
    for (const char* part : {"garbage.ics：不是日历数据", "huge.ics：服务器的回答太大", "endless.ics：重复规则不能表达",
                             "twin.ics：UID 重复"})
        EXPECT_NE(left.find(part), std::string::npos) << part << "\n" << left;
}

}  // namespace
}  // namespace vornix
