/*
 * Tests QtMessageBoxes, which shows a box on the GUI thread however it is asked and hands the
 * answer back to the asking thread. A worker thread blocks in Ask while the test runs the GUI
 * event loop with SpinUntil, finds the box through OpenBoxes, and clicks or rejects it. Asked on
 * the GUI thread itself, Ask runs a modal box, so the answer has to come from a timer. A BoxCloser
 * and Shutdown both end an open box. A question ended this way counts as No and a notice as Ok,
 * and after Shutdown Ask returns at once. A worker still blocked must be released by Shutdown
 * before its thread is joined.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "fakes/qt/SpinUntil.h"
#include "platform/qt/QtMessageBoxes.h"

namespace vornix {
namespace {

// Runs the GUI event loop until the condition holds; false on time-out.
using test::SpinUntil;

// Asks on a thread of its own and keeps the answer.
class Worker {
public:
    // The thread starts here and blocks in Ask until its box is answered or Shutdown runs. The
    // request is captured by value, so a temporary passed in is not needed afterwards.
    Worker(QtMessageBoxes& boxes, BoxRequest request)
        : boxes_(boxes), thread_([this, &boxes, request] {
              answer_ = boxes.Ask(request);
              done_ = true;
          })
    {
    }
    ~Worker()
    {
        // A test that stopped early must not leave its worker waiting.
        if (thread_.joinable()) {
            // Shutdown releases the blocked Ask; without it the join below could wait forever.
            if (!done_)
                boxes_.Shutdown();
            thread_.join();
        }
    }
    bool Done() const { return done_; }
    // Joins first, so answer_ written by the thread is read only after the thread ends. Call it at
    // most once, as a second join throws. The destructor then finds the thread not joinable and
    // does nothing.
    BoxAnswer Answer()
    {
        thread_.join();
        return answer_;
    }

private:
    QtMessageBoxes& boxes_;
    // Atomic because the worker writes it while the GUI thread polls it.
    std::atomic<bool> done_{false};
    BoxAnswer answer_ = BoxAnswer::Ok;
    std::thread thread_;
};

// The text uses \r\n; the test expects the box to show \n. An Exclamation icon is expected to
// appear as QMessageBox::Warning.
BoxRequest TimeUp(BoxButtons buttons, const std::string& text = "您设定了\r\n\r\n请问？")
{
    BoxRequest r;
    r.caption = "时间到了";
    r.text = text;
    r.icon = BoxIcon::Exclamation;
    r.buttons = buttons;
    r.topmost = true;
    return r;
}

struct AnswerCase {
    const char* name;
    BoxButtons buttons;
    QMessageBox::StandardButton press;  // NoButton: closed with Escape
    BoxAnswer answer;
};
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkerBoxTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(WorkerBoxTest, ShownOnTheGuiThreadAnsweredToTheWorker)
{
    const AnswerCase& c = GetParam();
    QtMessageBoxes boxes;
    Worker worker(boxes, TimeUp(c.buttons));
    // The box appears only when the GUI event loop runs, which SpinUntil does.
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 1; }));

    QMessageBox* box = boxes.OpenBoxes()[0];
    EXPECT_EQ(box->windowTitle(), QStringLiteral("时间到了"));
    EXPECT_EQ(box->text(), QStringLiteral("您设定了\n\n请问？"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);  // the main window stays usable
    const auto expectedButtons = c.buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                                : QMessageBox::StandardButtons(QMessageBox::Ok);
    EXPECT_EQ(box->standardButtons(), expectedButtons);
    // The worker stays blocked for as long as its box is open.
    EXPECT_FALSE(worker.Done());

    // reject() is what Escape does.
    if (c.press == QMessageBox::NoButton)
        box->reject();
    else
        box->button(c.press)->click();
    ASSERT_TRUE(SpinUntil([&] { return worker.Done(); }));
    EXPECT_EQ(worker.Answer(), c.answer);
    // An answered box drops out of OpenBoxes.
    EXPECT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().empty(); }));
}
// Escape counts as No on a question and as Ok on a notice.
INSTANTIATE_TEST_SUITE_P(
    Answers, WorkerBoxTest,
    testing::Values(AnswerCase{"Yes", BoxButtons::YesNo, QMessageBox::Yes, BoxAnswer::Yes},
                    AnswerCase{"No", BoxButtons::YesNo, QMessageBox::No, BoxAnswer::No},
                    AnswerCase{"EscapeOnQuestionIsNo", BoxButtons::YesNo, QMessageBox::NoButton, BoxAnswer::No},
                    AnswerCase{"Ok", BoxButtons::Ok, QMessageBox::Ok, BoxAnswer::Ok},
                    AnswerCase{"EscapeOnNoticeIsOk", BoxButtons::Ok, QMessageBox::NoButton, BoxAnswer::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// The reminder box: a snooze button per length, the one used last first;
// OK or Escape means done.
struct SnoozeButtonCase {
    const char* name;
    const char* press;  // button text; nullptr: Escape
    // Expected result: 0 means done, anything else is the snooze length in minutes.
    int minutes;
};
void PrintTo(const SnoozeButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReminderBoxTest : public testing::TestWithParam<SnoozeButtonCase> {};

TEST_P(ReminderBoxTest, SnoozeButtonsGiveTheirLength)
{
    const SnoozeButtonCase& c = GetParam();
    QtMessageBoxes boxes;
    // -1 marks "no answer yet", which is distinct from 0 (done).
    std::atomic<int> minutes{-1};
    std::thread worker([&] {
        // The snooze lengths are passed in the order 10, 5, 30, with the last-used length first;
        // the first button gets a longer label than the others.
        minutes = boxes.AskReminder(ReminderRequest{TimeUp(BoxButtons::Ok, "喝水"), "一杯", {10, 5, 30}});
    });
    // Runs even when an ASSERT returns early, so the worker is released and joined before the
    // thread object is destroyed.
    struct Join {
        QtMessageBoxes& boxes;
        std::thread& t;
        ~Join()
        {
            boxes.Shutdown();
            t.join();
        }
    } join{boxes, worker};
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 1; }));
    QMessageBox* box = boxes.OpenBoxes()[0];
    QStringList texts;
    QAbstractButton* pressed = nullptr;
    // Snooze buttons carry ActionRole, so texts collects only them, in the box's order. OK has a
    // different role.
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == QMessageBox::ActionRole)
            texts << b->text();
        if (c.press && b->text() == QString::fromUtf8(c.press))
            pressed = b;
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("稍后提醒 10 分钟"), QStringLiteral("5 分钟"),
                                  QStringLiteral("30 分钟")}));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok)) << "Enter means done";
    if (c.press) {
        ASSERT_NE(pressed, nullptr);
        pressed->click();
    } else {
        box->reject();
    }
    // Both OK and Escape must produce 0.
    ASSERT_TRUE(SpinUntil([&] { return minutes != -1; }));
    EXPECT_EQ(minutes, c.minutes);
}
INSTANTIATE_TEST_SUITE_P(
    Buttons, ReminderBoxTest,
    testing::Values(SnoozeButtonCase{"LastUsed", "稍后提醒 10 分钟", 10},
                    SnoozeButtonCase{"Five", "5 分钟", 5}, SnoozeButtonCase{"Thirty", "30 分钟", 30},
                    SnoozeButtonCase{"OkIsDone", "确定", 0}, SnoozeButtonCase{"EscapeIsDone", nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtMessageBoxes, SeveralOpenAtOnceEachWorkerGetsItsOwnAnswer)
{
    QtMessageBoxes boxes;
    Worker first(boxes, TimeUp(BoxButtons::YesNo, "first"));
    // Waits for the first box before asking the second, so that each count reflects exactly one
    // new box.
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 1; }));
    Worker second(boxes, TimeUp(BoxButtons::YesNo, "second"));
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 2; }));

    // Matches by text because the order in OpenBoxes is not relied on.
    for (QMessageBox* box : boxes.OpenBoxes())
        if (box->text() == QStringLiteral("second"))
            box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(SpinUntil([&] { return second.Done(); }));
    EXPECT_EQ(second.Answer(), BoxAnswer::Yes);
    EXPECT_FALSE(first.Done());  // its box is still up

    // The answered box has left the list, so the single one remaining belongs to the first worker.
    ASSERT_EQ(boxes.OpenBoxes().size(), 1u);
    boxes.OpenBoxes()[0]->button(QMessageBox::No)->click();
    ASSERT_TRUE(SpinUntil([&] { return first.Done(); }));
    EXPECT_EQ(first.Answer(), BoxAnswer::No);
}

TEST(QtMessageBoxes, OnTheGuiThreadTheBoxIsModal)
{
    QtMessageBoxes boxes;
    std::optional<QString> title;
    bool modal = false;
    bool topmost = false;
    // Answers the modal box from inside its own event loop.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // The timer may fire before the modal box is up, so it retries every 10 ms from inside
            // Ask's modal loop.
            QTimer::singleShot(10, answer);
            return;
        }
        title = box->windowTitle();
        modal = box->isModal();
        topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->button(QMessageBox::Yes)->click();
    };
    QTimer::singleShot(0, answer);
    BoxRequest request;
    request.text = "删除？";
    request.icon = BoxIcon::Exclamation;
    request.buttons = BoxButtons::YesNo;
    request.topmost = true;
    EXPECT_EQ(boxes.Ask(request), BoxAnswer::Yes);
    // With no caption given, the box gets a default title.
    EXPECT_EQ(title, QStringLiteral("信息："));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(topmost);
}

struct DefaultCase {
    const char* name;
    BoxButtons buttons;
    bool noByDefault;
    bool keepFocus;
    QMessageBox::StandardButton expectedDefault;
};
void PrintTo(const DefaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultButtonTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultButtonTest, DefaultButtonAndActivation)
{
    const DefaultCase& c = GetParam();
    BoxRequest request = TimeUp(c.buttons);
    request.noByDefault = c.noByDefault;
    request.keepFocus = c.keepFocus;
    // CreateMessageBox builds the box without showing it, and the test owns it.
    std::unique_ptr<QMessageBox> box(CreateMessageBox(request));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.expectedDefault);
    // keepFocus maps to WA_ShowWithoutActivating; noByDefault turns No into the default, as the
    // CloseConfirmation case shows.
    EXPECT_EQ(box->testAttribute(Qt::WA_ShowWithoutActivating), c.keepFocus);
}
INSTANTIATE_TEST_SUITE_P(
    Requests, DefaultButtonTest,
    testing::Values(DefaultCase{"Question", BoxButtons::YesNo, false, false, QMessageBox::Yes},
                    DefaultCase{"CloseConfirmation", BoxButtons::YesNo, true, true, QMessageBox::No},
                    DefaultCase{"Notice", BoxButtons::Ok, false, false, QMessageBox::Ok},
                    DefaultCase{"QuietNotice", BoxButtons::Ok, false, true, QMessageBox::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakeDownCase {
    const char* name;
    bool closeBeforeShown;
};
void PrintTo(const TakeDownCase& c, std::ostream* os)
{
    *os << c.name;
}

class TakeDownTest : public testing::TestWithParam<TakeDownCase> {};

TEST_P(TakeDownTest, TakenDownBoxAnswersNoAndIgnoresALateClick)
{
    const TakeDownCase& c = GetParam();
    QtMessageBoxes boxes;
    BoxRequest request = TimeUp(BoxButtons::YesNo);
    request.closer = std::make_shared<BoxCloser>();
    // Closed before the worker even asks: Ask must still answer No.
    if (c.closeBeforeShown)
        request.closer->Close();
    Worker worker(boxes, request);
    QPointer<QMessageBox> box;
    if (!c.closeBeforeShown) {
        ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 1; }));
        box = boxes.OpenBoxes()[0];
        // The close comes from another thread, which is joined at once.
        std::thread([closer = request.closer] { closer->Close(); }).join();
    }
    ASSERT_TRUE(SpinUntil([&] { return worker.Done(); }));
    EXPECT_EQ(worker.Answer(), BoxAnswer::No);
    // The QPointer becomes null if the box is deleted, so a box either gone or merely hidden
    // passes.
    EXPECT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().empty() && (!box || !box->isVisible()); }));
    if (box)
        box->button(QMessageBox::Yes)->click();  // nothing is waiting any more
    // Delivers whatever the late click queued; no box may come back.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.OpenBoxes().empty());
}
INSTANTIATE_TEST_SUITE_P(When, TakeDownTest,
                         testing::Values(TakeDownCase{"WhileShown", false}, TakeDownCase{"BeforeShown", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reminders due in the same second must not hide one another.
TEST(QtMessageBoxes, BoxesOpenTogetherDoNotCoverEachOther)
{
    QtMessageBoxes boxes;
    Worker first(boxes, TimeUp(BoxButtons::Ok, "same"));
    Worker second(boxes, TimeUp(BoxButtons::Ok, "same"));
    Worker third(boxes, TimeUp(BoxButtons::Ok, "same"));
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 3; }));
    const auto open = boxes.OpenBoxes();
    for (std::size_t i = 0; i < open.size(); ++i)
        for (std::size_t j = i + 1; j < open.size(); ++j)
            EXPECT_NE(open[i]->pos(), open[j]->pos()) << i << " and " << j;
    boxes.Shutdown();
}

TEST(QtMessageBoxes, ShutdownReleasesWaitingWorkersAndLaterOnes)
{
    QtMessageBoxes boxes;
    Worker question(boxes, TimeUp(BoxButtons::YesNo));
    Worker notice(boxes, TimeUp(BoxButtons::Ok));
    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 2; }));
    // Both boxes are open, and one Shutdown must release both workers.
    boxes.Shutdown();
    EXPECT_EQ(question.Answer(), BoxAnswer::No);  // a question left open is not a yes
    EXPECT_EQ(notice.Answer(), BoxAnswer::Ok);
    EXPECT_TRUE(boxes.OpenBoxes().empty());

    // Asked after Shutdown, Ask returns No without showing a box.
    Worker late(boxes, TimeUp(BoxButtons::YesNo));
    EXPECT_EQ(late.Answer(), BoxAnswer::No);
}


// Program end (a SIGTERM during start-up) while a box is open on the window
// thread: the box goes and its question counts as refused.
class ShutdownModalTest : public testing::TestWithParam<BoxButtons> {};

TEST_P(ShutdownModalTest, ClosesTheBoxOpenOnTheWindowThread)
{
    QtMessageBoxes boxes;
    bool stillOpen = false;
    // Fires 50 ms into Ask's modal loop, with boxes as the timer's context object.
    QTimer::singleShot(50, &boxes, [&] { boxes.Shutdown(); });
    // Only if the box outlived the shutdown: answer it so the test ends.
    QTimer::singleShot(5000, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            stillOpen = true;
            box->button(GetParam() == BoxButtons::YesNo ? QMessageBox::Yes : QMessageBox::Ok)->click();
        }
    });
    // Blocks in the modal loop on this thread until Shutdown or the fallback timer ends it.
    const BoxAnswer answer = boxes.Ask(TimeUp(GetParam()));
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(answer, GetParam() == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // And one asked after the end is not shown at all.
    EXPECT_EQ(boxes.Ask(TimeUp(BoxButtons::YesNo)), BoxAnswer::No);
}
INSTANTIATE_TEST_SUITE_P(Buttons, ShutdownModalTest, testing::Values(BoxButtons::YesNo, BoxButtons::Ok),
                         [](const auto& info) { return info.param == BoxButtons::YesNo ? "Question" : "Notice"; });

// A find keyword or a task note may look like markup: the box shows it as typed.
TEST(BoxText, MarkupIsShownLiterally)
{
    BoxRequest request;
    request.caption = "<b>caption</b>";
    request.text = "找不到 <b>x</b><img src=\"http://127.0.0.1:9/x.png\">";
    std::unique_ptr<QMessageBox> box(CreateMessageBox(request));
    // Plain text, so neither the caption nor the text is read as markup; the text must come back
    // exactly as given.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QString::fromStdString(request.text));
}

}  // namespace
}  // namespace vornix
