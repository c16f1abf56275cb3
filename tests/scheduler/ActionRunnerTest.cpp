/*
 * Tests what ActionRunner does with a single firing: plays its sound, opens its items and
 * addresses, confirms its close-system action with a 15-second countdown shown in status part 2,
 * and shows its reminder box. The fakes write to one shared EventLog, so the order of steps across
 * fakes can be checked. GatedClock holds each countdown sleeper until Release, while FakeClock
 * lets every second pass at once. TearDown answers every box and opens the gate before destroying
 * the runner, so no worker is left waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ActionTestSupport.h"
#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSleepInhibitor.h"
#include "fakes/FakeSound.h"
#include "fakes/LogCapture.h"
#include "fakes/ManualMessageBoxes.h"
#include "fakes/StuckShell.h"
#include "fakes/TempDir.h"
#include "platform/LeftRunning.h"
#include "scheduler/ActionRunner.h"

namespace vornix {
namespace {

using test::FakePower;
using test::FakeSound;

// The confirmation text for a PowerOff firing. Other actions change only the name inside 【】.
const std::string kConfirmShutdown =
    "您设定了到时间执行【关机】动作\r\n\r\n请问是否继续该动作（您只有 15 秒考虑时间，请看状态栏）？";

class ActionRunnerTest : public testing::Test {
protected:
    // shutdownAnswered is state shared across firings and tests, so it is reset before each test.
    void SetUp() override
    {
        shutdownAnswered = false;
    }
    void TearDown() override
    {
        // Never leave a worker waiting, even when an expectation failed.
        boxes.AnswerAll(BoxAnswer::No);
        gated.Release();
        runner.reset();
    }

    // The runner built here has no sleep inhibitor and no thread factory; tests that need those
    // build their own runner.
    ActionRunner& Runner(const Clock& clock)
    {
        runner = std::make_unique<ActionRunner>(ActionServices{sound, shell, boxes, power, status, clock});
        return *runner;
    }
    // Writes a one-byte file "x", so a path exists without holding any real sound.
    std::string File(const std::string& name)
    {
        const auto path = dir_ / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    // Also checks that every status write went to part 2.
    std::vector<std::string> StatusTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& [part, text] : status.Texts()) {
            EXPECT_EQ(part, 2);
            texts.push_back(text);
        }
        return texts;
    }

    // temp_ is declared before dir_, so it is built first; dir_ reads its directory during
    // initialization.
    test::TempDir temp_{"vornix-actions"};
    test::EventLog log;
    // All these fakes record into log, which gives one ordered sequence across the sound, the
    // shell, the boxes and power.
    FakeSound sound{&log};
    test::FakeShell shell{&log};
    test::ManualMessageBoxes boxes{&log};
    FakePower power{&log};
    test::RecordingStatus status;
    test::GatedClock gated;
    test::FakeClock fastClock;  // sleeping moves it on at once
    std::unique_ptr<ActionRunner> runner;

private:
    const std::filesystem::path dir_ = temp_.Dir();
};

TEST_F(ActionRunnerTest, StepsRunInOrder)
{
    TaskState s;
    s.audio = File("bell.wav");
    s.open = "/opt/first.txt|second item";
    s.visit = "http://example.com/";
    s.close = CloseAction::PowerOff;
    s.popup = "起床了";
    boxes.AutoAnswer(BoxAnswer::No);

    ActionRunner& r = Runner(gated);
    r.Launch(3, s);
    // Six events: music, two opened items, the visit, and two boxes. The reminder is asked only
    // after the auto-answered confirmation, while the gate still holds the countdown.
    ASSERT_TRUE(log.WaitForCount(6));
    gated.Release();
    r.WaitAll();

    EXPECT_EQ(log.Events(), (std::vector<std::string>{"music:" + s.audio, "open:/opt/first.txt", "open:second item",
                                                      "open:http://example.com/", "box:" + kConfirmShutdown,
                                                      "box:起床了"}));
    // The confirmation was answered No, so power is never called.
    EXPECT_TRUE(power.Calls().empty());
    // The gate holds the countdown in its first second, so only the 14-second line appears before
    // the No ends it.
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"时间已到，Vornix将于 14 秒后执行【关机】动作",
                                                       "已终止【关机】动作！"}));
}

TEST_F(ActionRunnerTest, BoxesAreTopmostTimeUpBoxes)
{
    TaskState s;
    s.close = CloseAction::Reboot;
    s.popup = "第一行\r\n第二行";
    boxes.AutoAnswer(BoxAnswer::No);
    ActionRunner& r = Runner(gated);
    r.Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(2));
    gated.Release();
    r.WaitAll();

    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text,
              "您设定了到时间执行【重启】动作\r\n\r\n请问是否继续该动作（您只有 15 秒考虑时间，请看状态栏）？");
    EXPECT_EQ(asked[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(asked[1].text, s.popup);
    EXPECT_EQ(asked[1].buttons, BoxButtons::Ok);
    for (const BoxRequest& box : asked) {
        EXPECT_EQ(box.caption, "时间到了");
        EXPECT_EQ(box.icon, BoxIcon::Exclamation);
        EXPECT_TRUE(box.topmost);
    }
    // An Enter typed into another window must not confirm a shutdown.
    EXPECT_TRUE(asked[0].noByDefault);
    EXPECT_TRUE(asked[0].keepFocus);
    // A closer is given only with the confirmation, so the runner has a way to take that box down
    // when the countdown ends.
    EXPECT_NE(asked[0].closer, nullptr);
}

// ---------------------------------------------------------------------------
struct AudioCase {
    const char* name;
    const char* file;  // created in the test folder; "" for an empty path
    bool create;
    std::vector<std::string> calls;  // what the player was asked, "music"/"mp3"
};
void PrintTo(const AudioCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioTest : public ActionRunnerTest, public testing::WithParamInterface<AudioCase> {};

TEST_P(AudioTest, PlaysAsMusicThenAsMp3)
{
    const AudioCase& c = GetParam();
    TaskState s;
    // An empty file string leaves audio empty. With create false, the path in TempDir is never
    // created, so it does not exist.
    if (*c.file)
        s.audio = c.create ? File(c.file) : (std::filesystem::path(testing::TempDir()) / c.file).string();
    s.open = "next";
    ActionRunner& r = Runner(gated);
    r.Launch(1, s);
    r.WaitAll();

    std::vector<std::string> calls;
    // Every call to the player uses the task's path and asks for repeat.
    for (const FakeSound::Call& call : sound.Calls()) {
        calls.push_back(call.what);
        EXPECT_EQ(call.path, s.audio);
        EXPECT_TRUE(call.repeat);
    }
    EXPECT_EQ(calls, c.calls);
    // A sound that cannot play stops nothing else.
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{"next"});
}
// Missing and Empty never reach the player. Every file that exists is tried as music first, and
// Mp3 and Unplayable are then tried as mp3 as well.
INSTANTIATE_TEST_SUITE_P(
    Files, AudioTest,
    testing::Values(AudioCase{"Wave", "ring.wav", true, {"music"}},
                    AudioCase{"Midi", "tune.mid", true, {"music"}},
                    AudioCase{"Mp3", "song.mp3", true, {"music", "mp3"}},
                    AudioCase{"Unplayable", "notes.txt", true, {"music", "mp3"}},
                    AudioCase{"Missing", "no-such-file.wav", false, {}},
                    AudioCase{"Empty", "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A sound that cannot be played when the task fires is logged and shown; the
// other steps still run.
struct SoundFailureCase {
    const char* name;
    const char* file;  // in the test folder
    enum { Missing, Folder, Unplayable } kind;
    const char* shown;  // status text before the path
};
void PrintTo(const SoundFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundFailureTest : public ActionRunnerTest, public testing::WithParamInterface<SoundFailureCase> {};

TEST_P(SoundFailureTest, LoggedAndShown)
{
    const SoundFailureCase& c = GetParam();
    test::LogCapture logs;
    TaskState s;
    // Missing points into a folder that does not exist; Folder uses the temporary directory itself
    // as the sound path.
    if (c.kind == SoundFailureCase::Missing)
        s.audio = (std::filesystem::path(testing::TempDir()) / "no-such-dir" / c.file).string();
    else if (c.kind == SoundFailureCase::Folder)
        s.audio = testing::TempDir();
    else
        s.audio = File(c.file);
    s.open = "next";
    Runner(gated).Launch(1, s);
    runner->WaitAll();

    // Exactly one status line: the case's prefix followed by the full path.
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{c.shown + s.audio});
    const auto logged = logs.In(LogArea::Sound);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find(s.audio), std::string::npos) << logged[0].message;
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{"next"});
}
INSTANTIATE_TEST_SUITE_P(
    Files, SoundFailureTest,
    testing::Values(SoundFailureCase{"Missing", "such.wav", SoundFailureCase::Missing, "找不到声音文件："},
                    SoundFailureCase{"Folder", "", SoundFailureCase::Folder, "找不到声音文件："},
                    SoundFailureCase{"Unplayable", "notes.txt", SoundFailureCase::Unplayable, "无法播放声音文件："}),
    [](const auto& info) { return std::string(info.param.name); });

// A sound that plays writes neither a status line nor any log entry.
TEST_F(ActionRunnerTest, PlayedSoundIsNoFailure)
{
    test::LogCapture logs;
    TaskState s;
    s.audio = File("ring.wav");
    Runner(gated).Launch(1, s);
    runner->WaitAll();
    EXPECT_TRUE(status.Texts().empty());
    EXPECT_TRUE(logs.Entries().empty());
}

// ---------------------------------------------------------------------------
// An item to open that cannot be found is logged and shown, not handed on;
// the items after it still open. Web addresses are never checked.
struct OpenFailureCase {
    const char* name;
    const char* open;
    const char* visit;
    std::vector<std::string> missing;
    std::vector<std::string> opened;
    std::vector<std::string> shown;
};
void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenFailureTest : public ActionRunnerTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, LoggedAndShown)
{
    const OpenFailureCase& c = GetParam();
    test::LogCapture logs;
    // The items listed here are reported missing by the fake shell.
    shell.SetMissing(c.missing);
    TaskState s;
    s.open = c.open;
    s.visit = c.visit;
    Runner(gated).Launch(1, s);
    runner->WaitAll();

    EXPECT_EQ(shell.Opened(), c.opened);
    EXPECT_EQ(StatusTexts(), c.shown);
    const auto logged = logs.In(LogArea::Open);
    ASSERT_EQ(logged.size(), c.shown.size());
    // Log entries follow the order of missing. In AddressesNotChecked, shown is empty, so the loop
    // runs zero times and the address is still opened.
    for (std::size_t i = 0; i < logged.size(); ++i)
        EXPECT_NE(logged[i].message.find(c.missing[i]), std::string::npos) << logged[i].message;
}
INSTANTIATE_TEST_SUITE_P(
    Items, OpenFailureTest,
    testing::Values(
        OpenFailureCase{"OneOfThree", "/a.doc|/no/such.doc|/c.doc", "", {"/no/such.doc"},
                        {"/a.doc", "/c.doc"}, {"找不到要打开的文件：/no/such.doc"}},
        OpenFailureCase{"TwoMissing", "/x.doc|/y.doc", "", {"/x.doc", "/y.doc"}, {},
                        {"找不到要打开的文件：/x.doc", "找不到要打开的文件：/y.doc"}},
        OpenFailureCase{"AllFound", "/a.doc", "http://b.cn", {}, {"/a.doc", "http://b.cn"}, {}},
        OpenFailureCase{"AddressesNotChecked", "", "http://b.cn", {"http://b.cn"}, {"http://b.cn"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory is not handed to the player at all.
TEST_F(ActionRunnerTest, DirectoryIsNoAudioFile)
{
    TaskState s;
    s.audio = testing::TempDir();
    Runner(gated).Launch(1, s);
    runner->WaitAll();
    EXPECT_TRUE(sound.Calls().empty());
}

// ---------------------------------------------------------------------------
struct OpenCase {
    const char* name;
    const char* open;
    const char* visit;
    std::vector<std::string> opened;
};
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenTest : public ActionRunnerTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, OpensEachItemOnceInOrder)
{
    const OpenCase& c = GetParam();
    TaskState s;
    s.open = c.open;
    s.visit = c.visit;
    Runner(gated).Launch(1, s);
    runner->WaitAll();
    EXPECT_EQ(shell.Opened(), c.opened);
    EXPECT_TRUE(boxes.Asked().empty());
    EXPECT_TRUE(power.Calls().empty());
}
// Open items are split on '|' with empty pieces dropped, and each piece stays whole even with
// spaces in it. Open items come before visit items.
INSTANTIATE_TEST_SUITE_P(
    Items, OpenTest,
    testing::Values(OpenCase{"TwoAndTwo", "a.doc|b.exe", "www.a.cn|http://b.cn", {"a.doc", "b.exe", "www.a.cn", "http://b.cn"}},
                    OpenCase{"OnlyVisit", "", "http://b.cn", {"http://b.cn"}},
                    OpenCase{"CommandLineStaysWhole", "notepad 甲.txt", "", {"notepad 甲.txt"}},
                    OpenCase{"EmptyPiecesSkipped", "|a||b|", "", {"a", "b"}},
                    OpenCase{"Nothing", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An opener that gives up with an exception on one item, as one does when no
// thread can be had for it.
class FailingShell final : public ShellOpener {
public:
    // Throws std::system_error for the one item named failing and logs every other item.
    FailingShell(test::EventLog& log, std::string failing) : log_(log), failing_(std::move(failing)) {}
    void Open(const std::string& item) override
    {
        if (item == failing_)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        log_.Add("open:" + item);
    }

private:
    test::EventLog& log_;
    std::string failing_;
};

TEST_F(ActionRunnerTest, AnItemThatFailsToOpenSkipsNothingElse)
{
    FailingShell failing(log, "b.doc");
    TaskState s;
    s.open = "a.doc|b.doc|c.doc";
    s.visit = "http://example.com/";
    s.close = CloseAction::MonitorOff;
    s.popup = "起床了";
    boxes.AutoAnswer(BoxAnswer::No);
    {
        // Scoped so the runner is gone before the log is read. fastClock keeps any wait short.
        ActionRunner r(ActionServices{sound, failing, boxes, power, status, fastClock});
        r.Launch(1, s);
        r.WaitAll();
    }
    // b.doc is missing from the log, yet c.doc, the visit, monitor-off and the reminder all follow
    // in order.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"open:a.doc", "open:c.doc", "open:http://example.com/",
                                                      "monitor-off", "box:起床了"}));
}

TEST_F(ActionRunnerTest, MonitorOffNeedsNoConfirmation)
{
    TaskState s;
    s.close = CloseAction::MonitorOff;
    // forced is set, but the call recorded below carries false, and no box or status line appears.
    s.forced = true;
    Runner(gated).Launch(1, s);
    runner->WaitAll();
    EXPECT_EQ(power.Calls(), (std::vector<FakePower::Call>{{CloseAction::MonitorOff, false}}));
    EXPECT_TRUE(boxes.Asked().empty());
    EXPECT_TRUE(status.Texts().empty());
}

TEST_F(ActionRunnerTest, UnknownCloseChoiceDoesNothing)
{
    TaskState s;
    // 7 is past every known action; such a value gives no power call and no box.
    s.close = static_cast<CloseAction>(7);  // past every known action
    Runner(gated).Launch(1, s);
    runner->WaitAll();
    EXPECT_TRUE(power.Calls().empty());
    EXPECT_TRUE(boxes.Asked().empty());
}

// ---------------------------------------------------------------------------
struct YesCase {
    const char* name;
    CloseAction choice;
    bool forced;
};
void PrintTo(const YesCase& c, std::ostream* os)
{
    *os << c.name;
}

class YesTest : public ActionRunnerTest, public testing::WithParamInterface<YesCase> {};

TEST_P(YesTest, YesClosesAtOnceAndStopsTheCountdown)
{
    const YesCase& c = GetParam();
    TaskState s;
    s.close = c.choice;
    s.forced = c.forced;
    ActionRunner& r = Runner(gated);
    r.Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(1));
    // Waits until the countdown sleeps in its first second, so the Yes is handled before any
    // second passes.
    ASSERT_TRUE(gated.WaitForSleepers(1));  // countdown in its first second
    boxes.Answer(0, BoxAnswer::Yes);

    // Closed while the countdown still sits in its first second.
    ASSERT_TRUE(power.WaitForCount(1));
    // The chosen action and its forced flag reach power exactly as the task set them.
    EXPECT_EQ(power.Calls(), (std::vector<FakePower::Call>{{c.choice, c.forced}}));
    gated.Release();
    r.WaitAll();
    EXPECT_EQ(power.Calls().size(), 1u);
    const std::string name = CloseActionName(c.choice);
    // Even after Yes, the countdown ends with the "已终止" line once the gate opens, and it does not
    // act a second time.
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"时间已到，Vornix将于 14 秒后执行【" + name + "】动作",
                                                       "已终止【" + name + "】动作！"}));
}
INSTANTIATE_TEST_SUITE_P(Kinds, YesTest,
                         testing::Values(YesCase{"ShutDown", CloseAction::PowerOff, false},
                                         YesCase{"RestartForced", CloseAction::Reboot, true},
                                         YesCase{"LogOff", CloseAction::LogOff, false},
                                         YesCase{"Suspend", CloseAction::Suspend, false},
                                         YesCase{"HibernateForced", CloseAction::Hibernate, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
struct LateCase {
    const char* name;
    BoxAnswer late;
    int closeCalls;
};
void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoAnswerTest : public ActionRunnerTest, public testing::WithParamInterface<LateCase> {};

TEST_P(NoAnswerTest, ClosesAfterFifteenSecondsAndTakesTheBoxDown)
{
    const LateCase& c = GetParam();
    TaskState s;
    s.close = CloseAction::PowerOff;
    s.forced = true;
    s.popup = "提醒";
    // With fastClock, the countdown's 15 one-second sleeps move the clock exactly 15000 ms.
    const std::int64_t start = fastClock.SteadyMilliseconds();
    ActionRunner& r = Runner(fastClock);
    r.Launch(2, s);

    ASSERT_TRUE(power.WaitForCount(1));
    EXPECT_EQ(power.Calls(), (std::vector<FakePower::Call>{{CloseAction::PowerOff, true}}));
    EXPECT_EQ(fastClock.SteadyMilliseconds() - start, 15000);
    std::vector<std::string> expected;
    // Lines for 14 down to 0, so 15 lines in all.
    for (int left = 14; left >= 0; --left)
        expected.push_back("时间已到，Vornix将于 " + std::to_string(left) + " 秒后执行【关机】动作");
    EXPECT_EQ(StatusTexts(), expected);
    ASSERT_TRUE(boxes.WaitForCount(1));  // the countdown may run ahead of the box
    ASSERT_TRUE(boxes.WaitForCount(2));  // the confirmation is gone, the reminder follows
    // The runner dismissed the unanswered confirmation itself.
    EXPECT_TRUE(boxes.TakenDown(0));
    EXPECT_EQ(boxes.OpenCount(), 1u);  // the reminder only

    boxes.Answer(0, c.late);  // a click that comes too late
    boxes.Answer(1, BoxAnswer::Ok);
    r.WaitAll();
    // Either late answer leaves the one call made by the countdown.
    EXPECT_EQ(power.Calls().size(), static_cast<std::size_t>(c.closeCalls));
    // The late answer adds no "已终止" line; the count stays at the 15 countdown lines.
    EXPECT_EQ(status.Texts().size(), 15u);
}
INSTANTIATE_TEST_SUITE_P(LateAnswer, NoAnswerTest,
                         testing::Values(LateCase{"LateYesDoesNothing", BoxAnswer::Yes, 1},
                                         LateCase{"LateNoDoesNothing", BoxAnswer::No, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box implementation that misses the take-down (a click already on its way)
// still cannot close the machine twice.
class LateClickBoxes final : public MessageBoxes {
public:
    explicit LateClickBoxes(FakePower& power) : power_(power) {}
    // Ok boxes, such as the reminder, return at once. The Yes/No confirmation blocks until power
    // has been called once, then answers Yes.
    BoxAnswer Ask(const BoxRequest& request) override
    {
        if (request.buttons == BoxButtons::Ok)
            return BoxAnswer::Ok;
        power_.WaitForCount(1);  // the countdown has acted
        return BoxAnswer::Yes;
    }

private:
    FakePower& power_;
};

TEST_F(ActionRunnerTest, YesArrivingAfterTheCountdownActedClosesNothingMore)
{
    LateClickBoxes late(power);
    TaskState s;
    s.close = CloseAction::Reboot;
    {
        // fastClock lets the countdown run out, and power is called while the box is still
        // blocked.
        ActionRunner r(ActionServices{sound, shell, late, power, status, fastClock});
        r.Launch(1, s);
        r.WaitAll();
    }
    // The Yes that came after the countdown acted adds no second Reboot.
    EXPECT_EQ(power.Calls(), (std::vector<FakePower::Call>{{CloseAction::Reboot, false}}));
}

TEST_F(ActionRunnerTest, NoInTimeCancels)
{
    TaskState s;
    s.close = CloseAction::Suspend;
    ActionRunner& r = Runner(gated);
    r.Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(1));
    boxes.Answer(0, BoxAnswer::No);
    // Waits until the runner has taken the No before the gate opens, so the released countdown
    // cannot act first.
    ASSERT_TRUE(test::WaitForAnswered());
    gated.Release();
    r.WaitAll();
    EXPECT_TRUE(power.Calls().empty());
    // Suspend's name in the status text is 休眠.
    EXPECT_EQ(StatusTexts().back(), "已终止【休眠】动作！");
}

// Two firings each hold a countdown in its first second. A No to the second box alone stops both,
// and the first box stays open.
TEST_F(ActionRunnerTest, AnsweringEitherBoxStopsBothCountdowns)
{
    TaskState first;
    first.close = CloseAction::PowerOff;
    TaskState second;
    second.close = CloseAction::Reboot;
    ActionRunner& r = Runner(gated);
    r.Launch(1, first);
    ASSERT_TRUE(boxes.WaitForCount(1));
    ASSERT_TRUE(gated.WaitForSleepers(1));
    r.Launch(2, second);
    ASSERT_TRUE(boxes.WaitForCount(2));
    ASSERT_TRUE(gated.WaitForSleepers(2));

    boxes.Answer(1, BoxAnswer::No);  // the second box only
    ASSERT_TRUE(test::WaitForAnswered());
    gated.Release();
    // Four lines: each firing's 14-second line and each firing's "已终止" line.
    ASSERT_TRUE(status.WaitForCount(4));

    const auto texts = StatusTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "已终止【关机】动作！"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "已终止【重启】动作！"), 1);
    EXPECT_EQ(boxes.OpenCount(), 1u);  // the first box is still up
    boxes.Answer(0, BoxAnswer::No);
    r.WaitAll();
    EXPECT_TRUE(power.Calls().empty());
    // Answering the first box afterwards adds no status line and no power call.
    EXPECT_EQ(status.Texts().size(), 4u);
}

// A firing answered and over leaves nothing behind: the next close-system
// firing on the same runner, left alone, acts after its fifteen seconds.
struct NextFiringCase {
    const char* name;
    BoxAnswer first;
    std::vector<FakePower::Call> calls;
};
void PrintTo(const NextFiringCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextFiringTest : public ActionRunnerTest, public testing::WithParamInterface<NextFiringCase> {};

// After the first firing has been answered and finished, the second is left alone and runs its
// full countdown. A first answer of Yes also powers off at once.
TEST_P(NextFiringTest, ActsAfterItsFifteenSeconds)
{
    const NextFiringCase& c = GetParam();
    TaskState first;
    first.close = CloseAction::PowerOff;
    TaskState second;
    second.close = CloseAction::Reboot;
    ActionRunner& r = Runner(gated);
    r.Launch(1, first);
    ASSERT_TRUE(boxes.WaitForCount(1));
    ASSERT_TRUE(gated.WaitForSleepers(1));
    boxes.Answer(0, c.first);
    ASSERT_TRUE(test::WaitForAnswered());
    gated.Release();  // from here on every second passes at once
    ASSERT_TRUE(status.WaitForCount(2));
    EXPECT_EQ(StatusTexts().back(), "已终止【关机】动作！");

    r.Launch(2, second);
    // Waits for one call in the No case and for two in the Yes case.
    ASSERT_TRUE(power.WaitForCount(c.calls.size()));
    r.WaitAll();
    EXPECT_EQ(power.Calls(), c.calls);
    const auto texts = StatusTexts();
    // 2 lines from the first firing (14 seconds, then 已终止) and 15 from the second (14 down to 0).
    ASSERT_EQ(texts.size(), 2u + 15u);
    EXPECT_EQ(texts.back(), "时间已到，Vornix将于 0 秒后执行【重启】动作");
    EXPECT_EQ(boxes.OpenCount(), 0u);
}
INSTANTIATE_TEST_SUITE_P(FirstAnswer, NextFiringTest,
                         testing::Values(NextFiringCase{"No", BoxAnswer::No, {{CloseAction::Reboot, false}}},
                                         NextFiringCase{"Yes", BoxAnswer::Yes,
                                                        {{CloseAction::PowerOff, false}, {CloseAction::Reboot, false}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The machine may not fall asleep while a close-system confirmation counts
// down, and the hold is gone before the machine is closed (logind would
// otherwise refuse our own suspend).
struct SleepCase {
    const char* name;
    CloseAction choice;
    BoxAnswer answer;  // Ok: left unanswered until the countdown ran out
    std::vector<std::string> events;
};
void PrintTo(const SleepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SleepHoldTest : public ActionRunnerTest, public testing::WithParamInterface<SleepCase> {};

TEST_P(SleepHoldTest, HeldWhileTheConfirmationCountsDown)
{
    const SleepCase& c = GetParam();
    // Records "hold:<reason>" and "release" in the shared log and counts the holds still open.
    test::FakeSleepInhibitor sleep(&log);
    TaskState s;
    s.close = c.choice;
    // Ok in the case stands for no answer: the countdown runs out on fastClock. The other cases
    // use the gate and answer by hand.
    const bool runOut = c.answer == BoxAnswer::Ok;
    runner = std::make_unique<ActionRunner>(
        ActionServices{sound, shell, boxes, power, status, runOut ? static_cast<const Clock&>(fastClock) : gated, &sleep});
    runner->Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(1));
    if (runOut) {
        // The countdown ran out and power was called, and the hold is already gone by then.
        ASSERT_TRUE(power.WaitForCount(1));
        EXPECT_EQ(sleep.Held(), 0);
        boxes.Answer(0, BoxAnswer::No);
    } else {
        ASSERT_TRUE(gated.WaitForSleepers(1));
        // One hold is open while the countdown sits in its first second.
        EXPECT_EQ(sleep.Held(), 1);
        boxes.Answer(0, c.answer);
        ASSERT_TRUE(test::WaitForAnswered());
        gated.Release();
    }
    runner->WaitAll();
    EXPECT_EQ(sleep.Held(), 0);
    std::vector<std::string> seen;
    for (const std::string& e : log.Events())
        if (e.rfind("hold", 0) == 0 || e == "release" || e.rfind("close", 0) == 0)
            seen.push_back(e);
    EXPECT_EQ(seen, c.events);
}
INSTANTIATE_TEST_SUITE_P(
    Answers, SleepHoldTest,
    testing::Values(SleepCase{"YesReleasesBeforeClosing", CloseAction::Suspend, BoxAnswer::Yes,
                              {"hold:等待确认【休眠】动作", "release", "close:4"}},
                    SleepCase{"NoReleases", CloseAction::PowerOff, BoxAnswer::No, {"hold:等待确认【关机】动作", "release"}},
                    SleepCase{"RunningOutReleasesBeforeClosing", CloseAction::Reboot, BoxAnswer::Ok,
                              {"hold:等待确认【重启】动作", "release", "close:2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A MonitorOff task opens its items and turns the screen off without any confirmation, so no hold
// is made.
TEST_F(ActionRunnerTest, NoConfirmationNoHold)
{
    test::FakeSleepInhibitor sleep(&log);
    runner = std::make_unique<ActionRunner>(ActionServices{sound, shell, boxes, power, status, gated, &sleep});
    TaskState s;
    s.close = CloseAction::MonitorOff;
    s.open = "x";
    runner->Launch(1, s);
    gated.Release();
    runner->WaitAll();
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"open:x", "monitor-off"}));
}

// The firing uses the task as it was when Launcher()'s callable ran; changing s afterwards does
// not reach it.
TEST_F(ActionRunnerTest, CopiesAreTheTasksOwn)
{
    TaskState s;
    s.open = "before";
    ActionRunner& r = Runner(gated);
    r.Launcher()(1, s);
    s.open = "after";
    r.WaitAll();
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{"before"});
}

// ---------------------------------------------------------------------------
// Quitting while a firing still waits (a confirmation counting down, a
// reminder box up) takes its boxes down and acts no further.
struct QuitCase {
    const char* name;
    CloseAction choice;
    std::string popup;
};
void PrintTo(const QuitCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuitTest : public ActionRunnerTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, StopTakesBoxesDownAndActsNoFurther)
{
    const QuitCase& c = GetParam();
    test::FakeSleepInhibitor sleep(&log);
    // Real time: the countdown would run its full 15 seconds, so only Stop can end the firing
    // sooner.
    runner = std::make_unique<ActionRunner>(
        ActionServices{sound, shell, boxes, power, status, SystemClock::Instance(), &sleep});
    TaskState s;
    s.close = c.choice;
    s.popup = c.popup;
    runner->Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(1));

    // Stop runs on another thread and gets 5 s. If it has not returned by then, every box is
    // answered so the test can still end.
    auto stopped = std::async(std::launch::async, [this] { runner->Stop(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended)
        boxes.AnswerAll(BoxAnswer::No);  // let the test end
    ASSERT_TRUE(ended);
    EXPECT_TRUE(boxes.TakenDown(0));
    // Only the confirmation was ever asked; the reminder never came up.
    EXPECT_EQ(boxes.Asked().size(), 1u);  // no reminder after the confirmation
    EXPECT_TRUE(power.Calls().empty());
    EXPECT_EQ(sleep.Held(), 0);

    // Stopped for good: a later firing runs nothing.
    TaskState later;
    later.popup = "later";
    // After Stop, a new firing shows no box, and WaitAll returns.
    runner->Launch(2, later);
    runner->WaitAll();
    EXPECT_EQ(boxes.Asked().size(), 1u);
}
// In ReminderBox there is no close action, so box 0 is the reminder itself.
INSTANTIATE_TEST_SUITE_P(Waiting, QuitTest,
                         testing::Values(QuitCase{"CloseConfirmation", CloseAction::PowerOff, "提醒"},
                                         QuitCase{"ReminderBox", CloseAction::None, "提醒"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quitting with a time limit: a firing that never returns is reported as
// left running instead of waited for; one that ends is joined.
TEST(ActionRunnerQuitTest, StopUntilLeavesAFiringThatNeverReturnsRunning)
{
    // The stuck firing outlives the test, and so does everything it can reach.
    static auto* stuck = new test::StuckShell();
    // Heap objects that are never freed, so the stuck firing can still use them after the test
    // returns.
    static auto* boxes = new test::ManualMessageBoxes();
    static auto* sound = new FakeSound();
    static auto* power = new FakePower();
    static auto* status = new test::RecordingStatus();
    // Held by shared_ptr so ownership can be handed to KeepUntilExit at the end.
    auto runner = std::make_shared<ActionRunner>(
        ActionServices{*sound, *stuck, *boxes, *power, *status, SystemClock::Instance()});
    TaskState never;
    never.visit = "https://example.invalid/";
    runner->Launch(1, never);
    TaskState reminder;
    reminder.popup = "提醒";
    runner->Launch(2, reminder);
    ASSERT_TRUE(boxes->WaitForCount(1));
    const auto start = std::chrono::steady_clock::now();
    // Polls for up to 5 s until the stuck shell has been entered by the visit.
    while (stuck->entered.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The visit is now blocked inside the shell, and the reminder's box is up.
    ASSERT_EQ(stuck->entered.load(), 1);

    // The reminder's box is taken down and its firing joined; the stuck one is left.
    EXPECT_EQ(runner->StopUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)), 1);
    // StopUntil above reported one firing left running. The reminder's box was still taken down.
    EXPECT_TRUE(boxes->TakenDown(0));
    // The stuck firing still counts, so the runner is not idle.
    EXPECT_FALSE(runner->Idle());
    // Keeps the runner alive until the process exits, since its stuck firing still uses it.
    KeepUntilExit(std::move(runner));
}

}  // namespace
}  // namespace vornix
