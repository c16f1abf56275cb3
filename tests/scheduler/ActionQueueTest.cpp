// Many firings at once: they wait in a queue for a few threads instead of
// one thread each, none is dropped when no thread can be had, and the
// reminders of one tick past the first few share one box.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/FakeThreads.h"
#include "fakes/LogCapture.h"
#include "fakes/ManualMessageBoxes.h"
#include "scheduler/ActionRunner.h"

namespace vornix {
namespace {

// Builds count firings whose indices start at from. For example, Batch(3, 2, true) gives positions
// 4 and 5, items "item3" and "item4", and reminders "提醒3" and "提醒4". Without withReminder, popup
// stays empty.
std::vector<Firing> Batch(int from, int count, bool withReminder)
{
    std::vector<Firing> firings;
    for (int i = from; i < from + count; ++i) {
        Firing f;
        f.position = i + 1;
        f.copy.open = "item" + std::to_string(i);
        if (withReminder)
            f.copy.popup = "提醒" + std::to_string(i);
        firings.push_back(std::move(f));
    }
    return firings;
}

// compare with a length longer than the text compares only what is there and does not match, so a
// text shorter than head gives false rather than throwing.
bool StartsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

class ActionQueueTest : public testing::Test {
protected:
    // Reminder boxes are answered as soon as they are asked, so no firing blocks on a box.
    void SetUp() override { boxes.AutoAnswer(BoxAnswer::No); }
    // Releases anything still waiting (boxes, refused threads, queued firings) before the runner
    // is destroyed, so its destructor does not wait on a firing that can never run.
    void TearDown() override
    {
        boxes.AnswerAll(BoxAnswer::No);
        threads.Refuse(false);
        if (runner)
            runner->ResumeQueued();
        runner.reset();
    }
    // Replaces any earlier runner. Unlike the other fixtures' runners, its threads come from the
    // FakeThreads factory, so the test can count them or refuse them.
    ActionRunner& Runner()
    {
        ActionServices services{sound, shell, boxes, power, status, clock};
        services.makeThread = threads.Make();
        runner = std::make_unique<ActionRunner>(services);
        return *runner;
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& b : boxes.Asked())
            texts.push_back(b.text);
        return texts;
    }

    test::FakeSound sound;
    test::FakeShell shell;
    test::ManualMessageBoxes boxes;
    test::FakePower power;
    test::RecordingStatus status;
    test::FakeClock clock;
    test::FakeThreads threads;
    std::unique_ptr<ActionRunner> runner;
};

// ---------------------------------------------------------------------------
struct ManyCase {
    const char* name;
    // For example, {7, 3, 9} means three ticks of 7, 3 and 9 firings. With five reminders shown
    // singly, the summaries are {2, 4}; the middle tick fits within the handful and gets no
    // summary.
    std::vector<int> batches;  // firings per tick, each with a reminder
    // Per batch with more than the handful: the number its summary names.
    std::vector<int> summarized;
};
void PrintTo(const ManyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManyFiringsTest : public ActionQueueTest, public testing::WithParamInterface<ManyCase> {};

TEST_P(ManyFiringsTest, AllRunOnAFewThreadsAndTheRestOfTheRemindersShareOneBox)
{
    const ManyCase& c = GetParam();
    ActionRunner& r = Runner();
    int total = 0;
    std::vector<std::string> single;
    // Expects only the first min(n, kRemindersShownSingly) reminders of each tick as single boxes,
    // offset by the firings of earlier ticks. For batches {7, 3, 9} that means indices 0–4, 7–9
    // and 10–14.
    for (int n : c.batches) {
        for (int i = total; i < total + std::min<int>(n, kRemindersShownSingly); ++i)
            single.push_back("提醒" + std::to_string(i));
        r.LaunchBatch(Batch(total, n, true));
        total += n;
    }
    // Waits for every queued firing to finish before any result is read.
    r.WaitAll();

    // Every firing ran its steps, each once.
    std::vector<std::string> opened = shell.Opened();
    // Firings run on several threads in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> expected;
    for (int i = 0; i < total; ++i)
        expected.push_back("item" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);

    // The first few of each tick have their own box; the rest one box per tick.
    std::vector<std::string> shownSingly;
    std::vector<std::string> summaries;
    for (const std::string& text : BoxTexts())
        (StartsWith(text, "另有 ") ? summaries : shownSingly).push_back(text);
    std::sort(shownSingly.begin(), shownSingly.end());
    std::sort(single.begin(), single.end());
    EXPECT_EQ(shownSingly, single);
    ASSERT_EQ(summaries.size(), c.summarized.size());
    std::vector<std::string> heads;
    for (const std::string& s : summaries)
        heads.push_back(s.substr(0, s.find("\r\n")));
    std::vector<std::string> expectedHeads;
    for (int n : c.summarized)
        expectedHeads.push_back("另有 " + std::to_string(n) + " 个提醒");
    std::sort(heads.begin(), heads.end());
    std::sort(expectedHeads.begin(), expectedHeads.end());
    EXPECT_EQ(heads, expectedHeads);

    // The number of threads alive at once never exceeds both pools together, however many firings
    // arrive; for example, 2000 firings still fit within that cap.
    EXPECT_LE(threads.MaxAlive(), kFiringThreads + kReminderThreads);
    EXPECT_TRUE(r.Idle());
}
INSTANTIATE_TEST_SUITE_P(
    Ticks, ManyFiringsTest,
    testing::Values(ManyCase{"One", {1}, {}},
                    ManyCase{"AHandful", {kRemindersShownSingly}, {}},
                    ManyCase{"OneMore", {kRemindersShownSingly + 1}, {1}},
                    ManyCase{"FourHundred", {400}, {400 - kRemindersShownSingly}},
                    ManyCase{"TwoThousand", {2000}, {2000 - kRemindersShownSingly}},
                    ManyCase{"EachTickItsOwnSummary", {7, 3, 9}, {2, 4}},
                    ManyCase{"OneByOneNeverSummed", {1, 1, 1, 1, 1, 1, 1, 1}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The summary names the reminders it stands for, the first of them at least.
TEST_F(ActionQueueTest, TheSummaryNamesItsReminders)
{
    // Seven reminders, indices 0 to 6: the first five get their own boxes, and 提醒5 and 提醒6 go into
    // the summary below its count line and a blank line.
    Runner().LaunchBatch(Batch(0, kRemindersShownSingly + 2, true));
    runner->WaitAll();
    std::vector<std::string> summaries;
    for (const std::string& text : BoxTexts())
        if (StartsWith(text, "另有 "))
            summaries.push_back(text);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0], "另有 2 个提醒\r\n\r\n提醒5\r\n提醒6");
    for (const BoxRequest& b : boxes.Asked()) {
        if (StartsWith(b.text, "另有 ")) {
            EXPECT_EQ(b.caption, "时间到了");
        }
    }
}

// Firings without a reminder never make a summary, however many.
TEST_F(ActionQueueTest, FiringsWithoutRemindersShowNothing)
{
    // Fifty firings that only open items: all of them run, and no box at all is asked.
    Runner().LaunchBatch(Batch(0, 50, false));
    runner->WaitAll();
    EXPECT_EQ(shell.Opened().size(), 50u);
    EXPECT_TRUE(boxes.Asked().empty());
}

// ---------------------------------------------------------------------------
// No thread to be had: the firings wait, the log and the status bar say so,
// and they all run once threads can be made again.
struct RefusedCase {
    const char* name;
    int batches;
    int perBatch;
};
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedThreadsTest : public ActionQueueTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedThreadsTest, FiringsWaitAndRunLater)
{
    const RefusedCase& c = GetParam();
    test::LogCapture logs;
    // Set before the runner is made, so every thread request in this test fails from the first
    // firing on.
    threads.Refuse(true);
    ActionRunner& r = Runner();
    // Each batch starts where the previous one ended, so item names never repeat across ticks.
    for (int b = 0; b < c.batches; ++b)
        r.LaunchBatch(Batch(b * c.perBatch, c.perBatch, false));
    EXPECT_TRUE(shell.Opened().empty());
    EXPECT_FALSE(r.Idle());
    // Shows that threads were actually requested and refused, not just never asked for.
    EXPECT_GT(threads.Refused(), 0);
    // Told once, not once per firing.
    const auto logged = logs.In(LogArea::Scheduler);
    // Exactly one scheduler log entry, however many firings or ticks were refused.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("thread"), std::string::npos) << logged[0].message;
    const auto texts = status.Texts();
    ASSERT_FALSE(texts.empty());
    // Status part 2 names every waiting firing. For OverSeveralTicks that is 5 × 3 = 15.
    EXPECT_EQ(texts.back().first, 2);
    EXPECT_EQ(texts.back().second, "无法启动新线程，" + std::to_string(c.batches * c.perBatch) + " 个到时任务正在排队");

    // Threads are allowed again first; ResumeQueued then starts the firings that have been
    // waiting.
    threads.Refuse(false);
    r.ResumeQueued();
    r.WaitAll();
    EXPECT_EQ(shell.Opened().size(), static_cast<std::size_t>(c.batches * c.perBatch));
    EXPECT_TRUE(r.Idle());
    // The line about the queue goes once the queue runs.
    EXPECT_EQ(status.Texts().back(), std::make_pair(2, std::string()));
}
INSTANTIATE_TEST_SUITE_P(Waiting, RefusedThreadsTest,
                         testing::Values(RefusedCase{"One", 1, 1}, RefusedCase{"ManyInOneTick", 1, 400},
                                         RefusedCase{"OverSeveralTicks", 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An item that cannot be started is logged and shown in a box; the rest of
// the firing goes on.
class RefusingShell final : public ShellOpener {
public:
    // Same outcome as TryOpen, but the error text is dropped.
    void Open(const std::string& item) override { TryOpen(item); }
    std::string TryOpen(const std::string& item) override
    {
        // Any item that starts with "bad" fails with this text and is not recorded as opened.
        if (item.rfind("bad", 0) == 0)
            return "No such file or directory";
        // Locked because firings on different threads may open items at the same time.
        std::lock_guard lock(mutex_);
        opened_.push_back(item);
        return {};
    }
    std::vector<std::string> Opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

struct LaunchFailCase {
    const char* name;
    // Each string becomes one task; "a|b" is a single task with two items.
    std::vector<std::string> open;  // one task each, in one tick
    std::vector<std::string> opened;
    std::string shown;  // the failure box, "" for none
};
void PrintTo(const LaunchFailCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaunchFailTest : public ActionQueueTest, public testing::WithParamInterface<LaunchFailCase> {};

TEST_P(LaunchFailTest, LoggedAndShown)
{
    const LaunchFailCase& c = GetParam();
    test::LogCapture logs;
    RefusingShell refusing;
    ActionServices services{sound, refusing, boxes, power, status, clock};
    // No makeThread is set, unlike runners made by Runner().
    runner = std::make_unique<ActionRunner>(services);
    std::vector<Firing> firings;
    for (const std::string& open : c.open) {
        Firing f;
        f.copy.open = open;
        firings.push_back(std::move(f));
    }
    runner->LaunchBatch(std::move(firings));
    // The runner holds the opener it was given, so it is destroyed before RefusingShell goes out
    // of scope. Results are read only after that.
    runner.reset();  // before the opener it was given

    std::vector<std::string> opened = refusing.Opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, c.opened);
    const std::vector<std::string> texts = BoxTexts();
    if (c.shown.empty()) {
        EXPECT_TRUE(texts.empty());
        EXPECT_TRUE(logs.In(LogArea::Open).empty());
        return;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.shown);
    EXPECT_EQ(boxes.Asked()[0].icon, BoxIcon::Exclamation);
    const auto logged = logs.In(LogArea::Open);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].message.find("bad"), std::string::npos) << logged[0].message;
    EXPECT_NE(logged[0].message.find("No such file or directory"), std::string::npos) << logged[0].message;
}
// SeveralInOneBox: bad1 and bad2 come from separate tasks of one tick, yet share one box, one line
// each joined by CRLF.
INSTANTIATE_TEST_SUITE_P(
    Items, LaunchFailTest,
    testing::Values(LaunchFailCase{"AllStart", {"a|b"}, {"a", "b"}, ""},
                    LaunchFailCase{"OneOfThree", {"a|bad1|c"}, {"a", "c"}, "无法打开：bad1（No such file or directory）"},
                    LaunchFailCase{"SeveralInOneBox",
                                   {"bad1", "bad2", "ok"},
                                   {"ok"},
                                   "无法打开：bad1（No such file or directory）\r\n无法打开：bad2（No such file or directory）"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The desktop's opener gives up after it started: told later, from another
// thread, and shown then. The runner stops listening when it goes.
class LateFailingShell final : public ShellOpener {
public:
    // Opening never fails on the spot; failures arrive only through FailNow.
    void Open(const std::string&) override {}
    // The runner hands its callback in here. It is stored under the same lock FailNow uses.
    void SetFailureOut(OpenFailureOut out) override
    {
        std::lock_guard lock(mutex_);
        out_ = std::move(out);
    }
    // The callback runs while the lock is held, so replacing or clearing it waits for a report
    // that is already under way.
    void FailNow(const std::string& item, const std::string& why)
    {
        std::lock_guard lock(mutex_);
        if (out_)
            out_(item, why);
    }
    // True while a callback is set: right after the runner is built, and no longer once it is
    // destroyed.
    bool Listened()
    {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(out_);
    }

private:
    std::mutex mutex_;
    OpenFailureOut out_;
};

struct LateCase {
    const char* name;
    std::vector<std::string> failing;
};
void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateFailureTest : public ActionQueueTest, public testing::WithParamInterface<LateCase> {};

TEST_P(LateFailureTest, ShownOnceEach)
{
    const LateCase& c = GetParam();
    LateFailingShell late;
    runner = std::make_unique<ActionRunner>(ActionServices{sound, late, boxes, power, status, clock});
    EXPECT_TRUE(late.Listened());
    for (const std::string& item : c.failing)
        late.FailNow(item, "找不到打开它的程序");
    runner->WaitAll();

    // Late failures may be grouped several to a box, so each box is split into its CRLF-separated
    // lines. The last piece ends at the end of the text, and start then jumps past it to end the
    // loop.
    std::vector<std::string> lines;
    for (const std::string& text : BoxTexts()) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find("\r\n", start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const std::string& item : c.failing)
        expected.push_back("无法打开：" + item + "（找不到打开它的程序）");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    runner.reset();
    EXPECT_FALSE(late.Listened());
}
INSTANTIATE_TEST_SUITE_P(Items, LateFailureTest,
                         testing::Values(LateCase{"None", {}}, LateCase{"One", {"a.doc"}},
                                         LateCase{"Three", {"a.doc", "http://b.cn", "c.pdf"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reminders left open, as many as the boxes may have, keep neither a close
// confirmation from coming up nor its countdown from acting.
struct OpenBoxesCase {
    const char* name;
    int openReminders;
};
void PrintTo(const OpenBoxesCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenBoxesTest : public ActionQueueTest, public testing::WithParamInterface<OpenBoxesCase> {};

TEST_P(OpenBoxesTest, APowerOffStillCountsDownAndActs)
{
    const OpenBoxesCase& c = GetParam();
    // Clears the shared shutdownAnswered flag, which the other fixture also clears in its SetUp.
    shutdownAnswered = false;
    // Its own ManualMessageBoxes with no auto-answer, so every reminder box stays open.
    test::ManualMessageBoxes held;  // nobody answers the reminders
    runner = std::make_unique<ActionRunner>(ActionServices{sound, shell, held, power, status, clock});
    for (int i = 0; i < c.openReminders; ++i) {
        TaskState reminder;
        reminder.popup = "提醒" + std::to_string(i);
        runner->Launch(i + 1, reminder);
    }
    // Only kReminderThreads reminder boxes can be up at once, so the wait is for
    // min(openReminders, kReminderThreads). MoreThanBoxes waits for kReminderThreads, not
    // kReminderThreads + 4.
    ASSERT_TRUE(held.WaitForCount(static_cast<std::size_t>(std::min(c.openReminders, kReminderThreads))));
    TaskState off;
    off.close = CloseAction::PowerOff;
    // Position 100 sets this firing apart from the reminders at positions 1 to openReminders.
    runner->Launch(100, off);
    // The confirmation is the box after the open reminders, so its arrival shows it was not stuck
    // behind them.
    const bool asked = held.WaitForCount(static_cast<std::size_t>(std::min(c.openReminders, kReminderThreads)) + 1);
    // No one answers the confirmation. It acts only because the FakeClock lets the countdown run
    // out at once.
    const bool acted = asked && test::WaitUntil([&] { return !power.Calls().empty(); });
    // Answers everything before the runner is destroyed, so no worker stays blocked on a box.
    held.AnswerAll(BoxAnswer::No);
    runner.reset();  // before the boxes it was given
    EXPECT_TRUE(asked);
    EXPECT_TRUE(acted);
    // A single PowerOff, not forced, however many reminders were open.
    EXPECT_EQ(power.Calls(), (std::vector<test::FakePower::Call>{{CloseAction::PowerOff, false}}));
}
INSTANTIATE_TEST_SUITE_P(Reminders, OpenBoxesTest,
                         testing::Values(OpenBoxesCase{"None", 0}, OpenBoxesCase{"AFew", 3},
                                         OpenBoxesCase{"AsManyAsBoxes", kReminderThreads},
                                         OpenBoxesCase{"MoreThanBoxes", kReminderThreads + 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
