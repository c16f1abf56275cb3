/*
 * Tests the snooze side of reminders. SnoozeList offers lengths from a stored last-used value,
 * holds put-off reminders as due times in day fractions, writes new ones to a SnoozeStore port,
 * hands them back when due and removes their stored rows. FakeStore stands in for that port and
 * can refuse writes or be held busy, as during an import, counting any write asked of it then.
 * Other cases read and rewrite the reminder settings file in mixed encodings, and check that
 * ActionRunner's reminder box offers the list's lengths and adds a snooze for the answer chosen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempDir.h"
#include "platform/TextCodec.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/Snoozes.h"
#include "tasks/DateValue.h"
#include "ActionTestSupport.h"

namespace vornix {
namespace {

// One minute as a fraction of a day, the unit DateValueOf uses; 59.0 / 86400 is likewise 59
// seconds.
constexpr double kMinute = 1.0 / 1440.0;

struct ChoiceCase {
    const char* label;
    std::string stored;          // the settings value
    std::vector<int> offered;
};

std::ostream& operator<<(std::ostream& os, const ChoiceCase& c)
{
    return os << c.label;
}

class Choices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choices, LastUsedFirstThenTheFixedLengths)
{
    // The stored text is parsed by SnoozeMinutesOf and the list built from it, so both steps are
    // checked together.
    EXPECT_EQ(SnoozeList(SnoozeMinutesOf(GetParam().stored)).Choices(), GetParam().offered);
}

// A stored whole length from 1 to 1440 leads, followed by 5, 10 and 30 without repeating it ("10"
// gives 10, 5, 30). Anything else, including 0, 1441, negatives, fractions, text or a value too
// large to parse, falls back to the fixed three.
INSTANTIATE_TEST_SUITE_P(
    Stored, Choices,
    ::testing::Values(ChoiceCase{"Missing", "", {5, 10, 30}},
                      ChoiceCase{"Ten", "10", {10, 5, 30}},
                      ChoiceCase{"Thirty", "30", {30, 5, 10}},
                      ChoiceCase{"OtherLength", "15", {15, 5, 10, 30}},
                      ChoiceCase{"ADay", "1440", {1440, 5, 10, 30}},
                      ChoiceCase{"MoreThanADay", "1441", {5, 10, 30}},
                      ChoiceCase{"Zero", "0", {5, 10, 30}},
                      ChoiceCase{"Negative", "-5", {5, 10, 30}},
                      ChoiceCase{"Fraction", "7.5", {5, 10, 30}},
                      ChoiceCase{"Text", "十", {5, 10, 30}},
                      ChoiceCase{"Huge", "99999999999999999999", {5, 10, 30}}),
    [](const auto& info) { return std::string(info.param.label); });

struct FakeStore {
    std::vector<SnoozeRow> stored;
    std::vector<std::int64_t> removed;
    bool refuse = false;
    bool busy = false;       // held by an import: every write refused
    int triedWhileBusy = 0;  // writes asked for meanwhile
    std::int64_t next = 1;

    // Three lambdas: write a row, remove a row by id, and report whether the store is held. They
    // capture this, so the FakeStore must outlive every use of the returned port.
    SnoozeStore Port()
    {
        return {[this](SnoozeRow& row) {
                    if (busy)
                        return ++triedWhileBusy, false;
                    if (refuse)
                        return false;
                    // Ids start at 1 and are written back into the caller's row, which is how a
                    // later removal finds it.
                    row.id = next++;
                    stored.push_back(row);
                    return true;
                },
                [this](std::int64_t id) {
                    if (busy)
                        return ++triedWhileBusy, false;
                    removed.push_back(id);
                    return true;
                },
                [this] { return busy; }};
    }
};

// The reminder settings as a user left them: typed by hand in UTF-8 into the
// GBK file a data folder was given, or in the file's own encoding. They are
// read as typed, and storing the last snooze length changes only its line.
struct TypedCase {
    const char* label;
    std::string before;         // raw bytes
    bool notification;
    int minutes;
    std::string afterStoring20; // raw bytes
};

std::ostream& operator<<(std::ostream& os, const TypedCase& c)
{
    return os << c.label;
}

class TypedSettings : public ::testing::TestWithParam<TypedCase> {};

// The notification setting is read again after the write to prove storing the length left the
// other lines intact.
TEST_P(TypedSettings, AreReadAsTypedAndKept)
{
    const TypedCase& c = GetParam();
    test::TempDir dir("vornix-snooze-ini");
    const auto file = dir / "Vornix时间.ini";
    test::WriteFileBytes(file, c.before);
    EXPECT_EQ(ReminderByNotification(file), c.notification);
    EXPECT_EQ(ReadSnoozeMinutes(file), c.minutes);
    ASSERT_TRUE(WriteSnoozeMinutes(file, 20));
    EXPECT_EQ(test::ReadFileBytes(file), c.afterStoring20);
    EXPECT_EQ(ReminderByNotification(file), c.notification);
}

// A data folder's file starts in GB18030; the cases append the reminder section either as UTF-8 or
// in that encoding. When the length line is missing the read gives 5 and the write appends it,
// keeping that section's own line endings.
const std::string kNewDataFolder = Utf8ToGb18030("[数据库]\r\n密码=口令\r\n");

INSTANTIATE_TEST_SUITE_P(
    Files, TypedSettings,
    ::testing::Values(
        TypedCase{"utf8_appended_to_gbk", kNewDataFolder + "[提醒]\n方式=通知\n稍后分钟=17\n", true, 17,
                  kNewDataFolder + "[提醒]\n方式=通知\n稍后分钟=20\n"},
        TypedCase{"gbk_typed_into_gbk", kNewDataFolder + Utf8ToGb18030("[提醒]\r\n方式=通知\r\n"), true, 5,
                  kNewDataFolder + Utf8ToGb18030("[提醒]\r\n方式=通知\r\n稍后分钟=20\r\n")},
        TypedCase{"utf8_file", "[提醒]\n方式=窗口\n", false, 5, "[提醒]\n方式=窗口\n稍后分钟=20\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SnoozeList, StoresOnceAndHandsBackWhenDue)
{
    const double now = DateValueOf(2024, 1, 1, 8, 0, 0);
    SnoozeList list;
    FakeStore store;
    list.Add("喝水", "/a.mp3", "备注", 5, now);
    list.Add("开会", "", "", 10, now);
    // Two snoozes added at 08:00 for 5 and 10 minutes; the earliest due is 08:05 and the length
    // used last is 10.
    ASSERT_TRUE(list.EarliestDue());
    EXPECT_DOUBLE_EQ(*list.EarliestDue(), now + 5 * kMinute);
    // Taking the changed flag clears it, so a second take reads false.
    EXPECT_TRUE(list.TakeLastMinutesChanged());
    EXPECT_FALSE(list.TakeLastMinutesChanged());
    EXPECT_EQ(list.LastMinutes(), 10);

    // Nothing is due at 08:04:59, but this call writes both new snoozes to the store, with ids 1
    // and 2.
    EXPECT_TRUE(list.TakeDue(now + 4 * kMinute + 59.0 / 86400, store.Port()).empty());
    EXPECT_EQ(store.stored.size(), 2u);
    // A second call writes nothing again, even at an earlier time.
    EXPECT_TRUE(list.TakeDue(now + 4 * kMinute, store.Port()).empty());
    EXPECT_EQ(store.stored.size(), 2u) << "stored once";

    const auto due = list.TakeDue(now + 5 * kMinute, store.Port());
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].text, "喝水");
    EXPECT_EQ(due[0].audio, "/a.mp3");
    EXPECT_EQ(due[0].notes, "备注");
    // Handing back the 08:05 snooze removes its stored row, id 1.
    EXPECT_EQ(store.removed, std::vector<std::int64_t>{1});
    EXPECT_EQ(list.Count(), 1u);

    // A clock that jumped far ahead hands back everything at once, earliest first.
    list.Add("后加", "", "", 1, now);
    // A day later both remaining snoozes are due; the one added later for 1 minute is due first
    // (08:01) and comes back ahead of the 08:10 one.
    const auto rest = list.TakeDue(now + 1.0, store.Port());
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].text, "后加");
    EXPECT_EQ(rest[1].text, "开会");
    EXPECT_FALSE(list.EarliestDue());
}

// The length used last is saved only when it changed: snoozing again with
// the same minutes, or the length read at start, is no change.
struct LastLengthCase {
    const char* name;
    int start;                 // the list's length used last
    std::vector<int> snoozes;  // minutes chosen, one after another
    bool changed;
    int last;
};

void PrintTo(const LastLengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastLength : public ::testing::TestWithParam<LastLengthCase> {};

TEST_P(LastLength, MarkedChangedOnlyWhenItChanged)
{
    const LastLengthCase& c = GetParam();
    const double now = DateValueOf(2024, 1, 1, 8, 0, 0);
    SnoozeList list(c.start);
    // Set to the same value as the constructor's so the starting length is not itself a change.
    list.SetLastMinutes(c.start);
    for (int minutes : c.snoozes)
        list.Add("喝水", "", "", minutes, now);
    EXPECT_EQ(list.TakeLastMinutesChanged(), c.changed);
    EXPECT_FALSE(list.TakeLastMinutesChanged());
    EXPECT_EQ(list.LastMinutes(), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Snoozes, LastLength,
    ::testing::Values(LastLengthCase{"SameAsLastTime", 10, {10}, false, 10},
                      LastLengthCase{"SameTwice", 5, {5, 5}, false, 5},
                      LastLengthCase{"Another", 10, {5}, true, 5},
                      LastLengthCase{"AnotherThenBack", 10, {5, 10}, true, 10},
                      LastLengthCase{"NoSnooze", 10, {}, false, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnoozeList, ARefusedStoreKeepsItForThisRunWithoutRetrying)
{
    const double now = DateValueOf(2024, 1, 1, 8, 0, 0);
    SnoozeList list;
    FakeStore store;
    store.refuse = true;
    list.Add("喝水", "", "", 5, now);
    // The refused write is not tried again on the next call, even with the store accepting.
    list.TakeDue(now, store.Port());
    store.refuse = false;
    list.TakeDue(now, store.Port());
    EXPECT_TRUE(store.stored.empty());
    const auto due = list.TakeDue(now + 5 * kMinute, store.Port());
    ASSERT_EQ(due.size(), 1u);
    // Never stored, so it has no id and its hand-back removes nothing.
    EXPECT_TRUE(store.removed.empty());
}

// A store held for a while (an import) is not asked at all meanwhile; what
// was put off or shown then is written once it is free again.
struct HeldCase {
    const char* label;
    bool storedBefore;     // written before the store was held
    bool dueWhileHeld;     // shown again while the store was held
    std::size_t stored;    // rows written in all
    std::vector<std::int64_t> removedAfter;  // taken out once free
};

std::ostream& operator<<(std::ostream& os, const HeldCase& c)
{
    return os << c.label;
}

class HeldStore : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldStore, WritesOnceFreeAgain)
{
    const HeldCase& c = GetParam();
    const double now = DateValueOf(2024, 1, 1, 8, 0, 0);
    SnoozeList list;
    FakeStore store;
    list.Add("喝水", "", "", 5, now);
    // Gives the snooze id 1 before the store is held.
    if (c.storedBefore)
        list.StoreNew(store.Port());
    store.busy = true;
    for (int second = 0; second < 3; ++second)
        EXPECT_TRUE(list.TakeDue(now + second / 86400.0, store.Port()).empty());
    const auto shown = list.TakeDue(now + (c.dueWhileHeld ? 5 * kMinute : 0.0), store.Port());
    EXPECT_EQ(shown.size(), c.dueWhileHeld ? 1u : 0u);
    list.StoreNew(store.Port());
    // While held, neither TakeDue nor StoreNew calls the write or remove function.
    EXPECT_EQ(store.triedWhileBusy, 0) << "nothing asked of a held store";

    store.busy = false;
    // Called twice to show the pending write is made once, not repeated.
    list.StoreNew(store.Port());
    list.StoreNew(store.Port());
    EXPECT_EQ(store.stored.size(), c.stored);
    EXPECT_EQ(store.removed, c.removedAfter);
    if (!c.dueWhileHeld) {
        ASSERT_EQ(list.TakeDue(now + 5 * kMinute, store.Port()).size(), 1u);
        EXPECT_EQ(store.removed, std::vector<std::int64_t>{1}) << "the row written is taken out";
    }
    EXPECT_EQ(list.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Import, HeldStore,
    ::testing::Values(HeldCase{"PutOffMeanwhile", false, false, 1, {}},
                      HeldCase{"ShownAgainMeanwhile", true, true, 1, {1}},
                      HeldCase{"PutOffAndShownMeanwhile", false, true, 0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SnoozeList, LoadedRowsComeBackAndAreRemovedFromTheStore)
{
    const double now = DateValueOf(2024, 1, 1, 8, 0, 0);
    SnoozeList list;
    FakeStore store;
    SnoozeRow row;
    row.id = 7;
    // Already past due when loaded, so the first TakeDue returns it and removes it by its existing
    // id 7 without writing it again.
    row.due = now - kMinute;  // due while the program was not running
    row.minutes = 5;
    row.text = "过期";
    list.Load({row});
    const auto due = list.TakeDue(now, store.Port());
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(store.removed, std::vector<std::int64_t>{7});
    EXPECT_TRUE(store.stored.empty());
}

// The reminder step: with a snooze list the box offers its lengths and a
// chosen one puts the reminder off from the time of the answer.
struct RunnerCase {
    const char* label;
    int answer;  // minutes chosen, 0 done
    std::size_t snoozed;
};

std::ostream& operator<<(std::ostream& os, const RunnerCase& c)
{
    return os << c.label;
}

class ReminderStep : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(ReminderStep, SnoozeOrDone)
{
    test::EventLog log;
    test::FakeSound sound{&log};
    test::FakeShell shell{&log};
    test::ScriptedMessageBoxes boxes;
    test::FakePower power{&log};
    test::RecordingStatus status;
    test::FakeClock clock{DateValueOf(2024, 1, 1, 8, 0, 0)};
    // Last-used length 10, so the box should offer 10, 5 and 30.
    SnoozeList list(10);
    boxes.QueueSnooze(GetParam().answer);
    {
        ActionRunner runner(ActionServices{sound, shell, boxes, power, status, clock, nullptr, &list});
        TaskState s;
        s.popup = "起床了";
        s.notes = "备注";
        // The path does not exist; the snooze must still carry it to the due entry.
        s.audio = "/no/such.mp3";
        runner.Launch(1, s);
        runner.WaitAll();
    }
    const auto reminders = boxes.Reminders();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].box.text, "起床了");
    EXPECT_EQ(reminders[0].box.caption, "时间到了");
    EXPECT_EQ(reminders[0].box.buttons, BoxButtons::Ok);
    EXPECT_TRUE(reminders[0].box.topmost);
    EXPECT_EQ(reminders[0].notes, "备注");
    EXPECT_EQ(reminders[0].snoozeMinutes, (std::vector<int>{10, 5, 30}));
    ASSERT_EQ(list.Count(), GetParam().snoozed);
    if (GetParam().snoozed) {
        // The fake clock reads 08:00 at the answer, so a 5-minute answer is due at 08:05.
        EXPECT_DOUBLE_EQ(*list.EarliestDue(), DateValueOf(2024, 1, 1, 8, GetParam().answer, 0));
        FakeStore store;
        const auto due = list.TakeDue(DateValueOf(2024, 1, 1, 9, 0, 0), store.Port());
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].audio, "/no/such.mp3");
        EXPECT_EQ(due[0].notes, "备注");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReminderStep,
                         ::testing::Values(RunnerCase{"Done", 0, 0}, RunnerCase{"FiveMinutes", 5, 1},
                                           RunnerCase{"ThirtyMinutes", 30, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix
