// Every text a window or dialog shows fits its widget: no label, button or
// status bar part cuts its text. Run with the CJK font the program is made
// for; the offscreen platform measures with it through fontconfig.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/qt/AppHarness.h"
#include "editor/EditorRecord.h"
#include "editor/EditorValues.h"
#include "editor/qt/TaskEditorDialog.h"
#include "editor/qt/TextEntryDialog.h"
#include "fakes/FakeClock.h"
#include "fakes/ScriptedFilePicker.h"
#include "find/qt/FindDialog.h"
#include "platform/qt/QtMessageBoxes.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/Scheduler.h"
#include "scheduler/WakeAlarm.h"
#include "update/UpdateService.h"
#include "update/qt/UpdateWizard.h"

namespace vornix::test {
namespace {

// Both a simplified-Chinese family must be known and the application font must have a glyph for a
// sample character. Without them the widths would come from a fallback font.
bool HasCjkFont()
{
    return QFontDatabase::families(QFontDatabase::SimplifiedChinese).size() > 0 &&
           QFontMetrics(QApplication::font()).inFontUcs4(U'时');
}

// Names the widget, its text and its current size, so a failure shows which control cut what.
QString Describe(QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\" (%3x%4)")
        .arg(w->objectName(), text)
        .arg(w->width())
        .arg(w->height());
}

// How much of a push button's text its frame leaves room for (the style's
// minimum button width is no need of the text's).
bool PushButtonCutsText(QPushButton* button)
{
    // The option mirrors the button, including the default-button feature, since the style may
    // give a default button a different frame and so a different contents rect.
    QStyleOptionButton o;
    o.initFrom(button);
    o.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &o, button);
    // `TextShowMnemonic` keeps a `&` marker out of the measured width.
    int need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    // An icon adds its width plus a 4 px gap to what the contents rect must hold.
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    return need > room.width();
}

// Where a line edit starts drawing its text when not scrolled, for one like it.
int UnscrolledTextStart(const QLineEdit* edit)
{
    // A fresh probe with the same font, style, frame, margins, alignment and size holds no text,
    // so it is never scrolled. Its cursor rect at position 0 is where unscrolled text would begin.
    QLineEdit probe;
    probe.setFont(edit->font());
    probe.setStyle(edit->style());
    probe.setFrame(edit->hasFrame());
    probe.setTextMargins(edit->textMargins());
    probe.setAlignment(edit->alignment());
    probe.resize(edit->size());
    return probe.inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

// A line edit that shows its text scrolled: the first characters are hidden.
bool LineEditScrolled(const QLineEdit* edit)
{
    const int at = edit->cursorPosition();
    const int cursorX = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    // The left edge of the drawn text is the cursor's x minus the width of the text before it. For
    // example, with a cursor at 120 after text 130 px wide, the start is -10; if the probe starts
    // at 4, the text is scrolled.
    const int start = cursorX - edit->fontMetrics().horizontalAdvance(edit->displayText().left(at));
    return start < UnscrolledTextStart(edit);
}

// Chooses how push buttons are judged in `CutTexts`. Other buttons are always judged by their size
// hint.
enum class PushButtonRule {
    HintAndTextRoom,  // laid-out windows: the button is as wide as it asks to be
    TextRoom,         // forms placed in pixels: small buttons such as "..." are designed so
};

// Texts shown cut inside root: labels that need more room than they have,
// buttons narrower than their text, drop-downs narrower than their longest
// item, line edits scrolled off their first character, spin boxes narrower
// than their text.
QStringList CutTexts(QWidget* root, PushButtonRule pushRule = PushButtonRule::HintAndTextRoom)
{
    // Widgets hidden from `root` or with no text are skipped in every group. Each offender adds
    // one described entry, so an empty list means nothing is cut.
    QStringList cut;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        // A word-wrapped label may be narrower than its size hint. It is cut only when the height
        // it needs at its current width exceeds the height it has.
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                cut << Describe(label, label->text());
        } else {
            const QSize need = label->sizeHint();
            if (need.width() > label->width() || need.height() > label->height())
                cut << Describe(label, label->text());
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        auto* push = qobject_cast<QPushButton*>(button);
        // Non-push buttons such as check boxes are always checked against their hint. Push buttons
        // are always checked for text room, and against their hint only under `HintAndTextRoom`.
        const bool byHint = !push || pushRule == PushButtonRule::HintAndTextRoom;
        if ((byHint && button->sizeHint().width() > button->width()) || (push && PushButtonCutsText(push)))
            cut << Describe(button, button->text());
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(root) || combo->count() == 0)
            continue;
        if (combo->sizeHint().width() > combo->width())
            cut << Describe(combo, combo->currentText());
    }
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // Spin boxes' own edits are measured with their spin box.
        if (!edit->isVisibleTo(root) || edit->text().isEmpty() ||
            qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        if (LineEditScrolled(edit))
            cut << Describe(edit, edit->text());
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        if (!spin->isVisibleTo(root))
            continue;
        if (spin->sizeHint().width() > spin->width())
            cut << Describe(spin, spin->text());
    }
    return cut;
}

// Shows the widget and runs five rounds of events, so posted layout and resize events settle
// before anything is measured.
void Settle(QWidget* w)
{
    w->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Every fixture below derives from this one, so every test in this file is skipped when no CJK
// font is present.
class TextFitTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HasCjkFont())
            GTEST_SKIP() << "no CJK font: the measures would not be the program's";
    }
};

TEST_F(TextFitTest, MainWindowAndItsStatusBar)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    Settle(w);
    // The cut entries are joined with newlines, so a failure lists each cut widget on its own
    // line, and the empty string means none.
    EXPECT_EQ(CutTexts(w).join('\n').toStdString(), "");
    // The countdown line, the longest text part 3 shows on its own.
    static_cast<StatusSink*>(w)->SetStatusPart(2, CountdownText(14, "关机"));
    Settle(w);
    EXPECT_EQ(CutTexts(w->StatusBar()).join('\n').toStdString(), "");
}

// Every text the commands, the scheduler and the actions put into status
// part 3 shows whole in a window of the size it opens with.
struct StatusCase {
    const char* name;
    std::function<void(MainWindow&)> show;
};
// gtest prints a parameter with this overload, showing the case name instead of the bytes of a
// `std::function`.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusFitTest : public TextFitTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusFitTest, StatusPartThreeShowsTheWholeText)
{
    AppHarness h;
    // Two tasks are seeded, one started and one stopped, so the commands and hints have rows to
    // act on.
    h.Seed({MakeTask(true, true, true, "每天 09:00:00", "喝水"), MakeTask(false, true, true, "每天 10:00:00", "开会")});
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    Settle(w);
    GetParam().show(*w);
    Settle(w);
    const QString shown = w->StatusText(2);
    // A case that wrote nothing fails here rather than passing with an empty part.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(CutTexts(w->StatusBar()).join('\n').toStdString(), "") << shown.toStdString();
}

// The text is copied into the lambda, so it outlives the temporary passed in.
std::function<void(MainWindow&)> Says(std::string text)
{
    return [text](MainWindow& w) { static_cast<StatusSink&>(w).SetStatusPart(2, text); };
}

// Builds a report with a single listed entry holding the given text, while `total` is set
// separately. The cases use 3 and 120, more than the one entry listed.
MissedReport Missed(std::string text, std::size_t total)
{
    MissedReport r;
    r.first.push_back({12, std::move(text), LocalTime{2024, 12, 28, 23, 59, 58, 6}});
    r.total = total;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Hints, StatusFitTest,
    testing::Values(
        StatusCase{"DeleteWithNothingSelected", [](MainWindow& w) { w.Actions()->DeleteSelected(); }},
        StatusCase{"ModifyWithTwoSelected",
                   [](MainWindow& w) {
                       // `SelectAll` selects both seeded tasks before `ModifyTask` runs, so the
                       // status text shown is the one for a modify with two tasks selected.
                       w.Actions()->EnsureEditorReady();
                       w.Actions()->SelectAll();
                       w.Actions()->ModifyTask();
                   }},
        StatusCase{"TimerTooLong", Says(kTimerTooLongHint)},
        StatusCase{"DirectionMark", Says(DirectionMarkHint(kFieldOpen))},
        StatusCase{"MissedNamed", Says(MissedText(Missed("每天早上九点开会前的提醒", 3)))},
        StatusCase{"MissedUnnamed", Says(MissedText(Missed("", 120)))},
        StatusCase{"WakeRefused", Says(kWakeRefusedText)},
        StatusCase{"CountdownStopped", Says(CountdownStoppedText(CloseActionName(CloseAction::PowerOff)))},
        StatusCase{"SoundNotFound", Says("找不到声音文件：/home/user/音乐/闹钟.mp3")},
        StatusCase{"StopNotWritten", Says("任务已停止，但没能写入数据库（下次启动时它仍会启动）：database is locked")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFitTest, TextEntryDialog)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryOptions o;
    o.prompt = kDefaultTextEntryPrompt;
    o.caption = kDefaultTextEntryCaption;
    TextEntryDialog d(o, boxes, files);
    Settle(&d);
    EXPECT_EQ(CutTexts(&d).join('\n').toStdString(), "");
}

TEST_F(TextFitTest, UpdateWizardPages)
{
    UpdateService update;
    // The wizard's tab pages are checked one at a time, because `CutTexts` skips widgets not
    // visible to the root and a page that isn't current is hidden.
    UpdateWizard wizard(update);
    Settle(&wizard);
    // The tab widget is found by its object name. The test stops if that name no longer matches.
    auto* pages = wizard.findChild<QTabWidget*>(QStringLiteral("选择夹"));
    ASSERT_NE(pages, nullptr);
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        Settle(&wizard);
        EXPECT_EQ(CutTexts(pages->widget(p)).join('\n').toStdString(), "") << "page " << p;
    }
    // After the pages, the controls outside the tab widget are checked too.
    EXPECT_EQ(CutTexts(&wizard).join('\n').toStdString(), "");
}

TEST_F(TextFitTest, AboutBox)
{
    // The box comes from `Open` as a raw pointer and is closed at the end of the test.
    AboutBox* about = AboutBox::Open();
    ASSERT_NE(about, nullptr);
    Settle(about);
    EXPECT_EQ(CutTexts(about).join('\n').toStdString(), "");
    about->close();
}

// The task editor in each state that shows other controls or other texts.
struct EditorState {
    const char* name;
    std::function<void(TaskEditorDialog&)> set;
};
void PrintTo(const EditorState& c, std::ostream* os)
{
    *os << c.name;
}

// Reads the dialog's current values, applies the one change and writes them back, so each state
// differs from the freshly made dialog only in the fields it sets.
std::function<void(TaskEditorDialog&)> WithValues(std::function<void(EditorValues&)> change)
{
    return [change](TaskEditorDialog& d) {
        EditorValues v = d.Values();
        change(v);
        d.SetValues(v);
    };
}

class EditorFitTest : public TextFitTest, public testing::WithParamInterface<EditorState> {};

TEST_P(EditorFitTest, EveryControlShowsItsText)
{
    // A fixed clock makes the date and time controls show the same texts on every run.
    FakeClock clock(DateValueOf(2024, 12, 28, 23, 59, 58));
    ScriptedFilePicker files;
    TaskEditorDialog d(nullptr, files, clock);
    GetParam().set(d);
    Settle(&d);
    EXPECT_EQ(CutTexts(&d, PushButtonRule::TextRoom).join('\n').toStdString(), "");
    // Nothing grown past the dialog's edges.
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (w->parentWidget() == &d && w->isVisibleTo(&d)) {
            EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

// Eleven named states, then one for each of 8 unit indices and 6 close-action indices: 25 states
// in all.
std::vector<EditorState> EditorStates()
{
    std::vector<EditorState> states = {
        {"Created", [](TaskEditorDialog&) {}},
        {"HourMinuteSecondEntry", [](TaskEditorDialog& d) { d.ToggleTimerEntryMode(); }},
        {"DateWithSpinButtons", [](TaskEditorDialog& d) { d.ToggleDateStyle(); }},
        {"Timer", WithValues([](EditorValues& v) { v.fixedPoint = false; })},
        {"Once", WithValues([](EditorValues& v) { v.day = FixedDay::Once; })},
        {"Weekdays", WithValues([](EditorValues& v) {
             v.day = FixedDay::Weekdays;
             v.weekLimit = true;
         })},
        {"GivenDate", WithValues([](EditorValues& v) { v.day = FixedDay::GivenDate; })},
        {"CountUp", WithValues([](EditorValues& v) { v.timer = TimerKind::CountUp; })},
        {"SystemTiming", WithValues([](EditorValues& v) { v.timer = TimerKind::SystemTiming; })},
        {"EveryActionOn", WithValues([](EditorValues& v) {
             v.audioOn = v.openOn = v.visitOn = v.closeOn = v.forced = v.startNow = v.notesOn = true;
         })},
        {"LongTexts", WithValues([](EditorValues& v) {
             v.visit = "https://example.com/a/long/address/that/never/fits/the/box.html";
             v.open = "/usr/share/doc/some/long/folder/name/with/a/file.txt";
         })},
    };
    for (int unit = 0; unit < 8; ++unit) {
        states.push_back({"Unit", WithValues([unit](EditorValues& v) { v.unitIndex = unit; })});
    }
    for (int action = 0; action < 6; ++action) {
        states.push_back({"CloseAction", WithValues([action](EditorValues& v) {
                              v.closeOn = true;
                              v.closeIndex = action;
                          })});
    }
    return states;
}

// Appending the index keeps the repeated names unique. The first unit state is index 11 and
// becomes "Unit11".
INSTANTIATE_TEST_SUITE_P(States, EditorFitTest, testing::ValuesIn(EditorStates()),
                         [](const auto& info) { return info.param.name + std::to_string(info.index); });

TEST_F(TextFitTest, FindDialogWithTheTaskListColumns)
{
    ScriptedMessageBoxes boxes;
    FindService search(boxes);
    FindDialog d(search, TaskColumnNames());
    Settle(&d);
    EXPECT_EQ(CutTexts(&d, PushButtonRule::TextRoom).join('\n').toStdString(), "");
    // Unlike the editor test, this loop also checks hidden direct children against the dialog's
    // rect.
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (w->parentWidget() == &d) {
            EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

struct BoxCase {
    const char* name;
    BoxRequest request;
};
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxFitTest : public TextFitTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(BoxFitTest, MessageBoxTitleAndText)
{
    // `CreateMessageBox` hands back a raw pointer. The `unique_ptr` owns the box and deletes it at
    // the end of the test.
    std::unique_ptr<QMessageBox> box(CreateMessageBox(GetParam().request));
    Settle(box.get());
    EXPECT_EQ(CutTexts(box.get()).join('\n').toStdString(), "");
    // The title bar shows the caption whole (with room for the window buttons).
    const int titleNeed = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100;
    EXPECT_GE(box->width(), titleNeed) << box->windowTitle().toStdString();
}

// All three box cases and the large-font boxes use the exclamation icon, so the icon's width is
// part of every measurement.
BoxRequest Box(const char* caption, const char* text, BoxButtons buttons)
{
    BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.buttons = buttons;
    r.icon = BoxIcon::Exclamation;
    return r;
}

// The same windows with the desktop's font at 150%: every text still fits.
struct LargeFontCase {
    const char* name;
    PushButtonRule rule;
    std::function<std::unique_ptr<QWidget>()> open;
};
void PrintTo(const LargeFontCase& c, std::ostream* os)
{
    *os << c.name;
}

// The application's font at 150% while it lives.
class LargeFont {
public:
    // The font is scaled by 1.5, so for example 10 pt becomes 15 pt. `was_` is initialised before
    // this body runs, so it holds the font in force before the change.
    LargeFont()
    {
        QFont large = was_;
        large.setPointSizeF(was_.pointSizeF() * 1.5);
        QApplication::setFont(large);
    }
    // Restores the old application font, so later tests measure at the normal size.
    ~LargeFont() { QApplication::setFont(was_); }

private:
    const QFont was_ = QApplication::font();
};

class LargeFontFitTest : public TextFitTest, public testing::WithParamInterface<LargeFontCase> {};

TEST_P(LargeFontFitTest, EveryTextFits)
{
    LargeFont font;
    // The widget is made only after the larger font is set, so it is built and laid out with that
    // font.
    std::unique_ptr<QWidget> w = GetParam().open();
    Settle(w.get());
    EXPECT_EQ(CutTexts(w.get(), GetParam().rule).join('\n').toStdString(), "");
}

// Services the dialogs under test use; they outlive every dialog.
ScriptedMessageBoxes& LargeFontBoxes()
{
    // Function-local statics outlive every dialog made in these cases. The dialogs keep using them
    // after the factory lambda returns.
    static ScriptedMessageBoxes boxes;
    return boxes;
}
ScriptedFilePicker& LargeFontFiles()
{
    static ScriptedFilePicker files;
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LargeFontFitTest,
    testing::Values(
        LargeFontCase{"TextEntry", PushButtonRule::HintAndTextRoom,
                      [] {
                          TextEntryOptions o;
                          o.prompt = kDefaultTextEntryPrompt;
                          o.caption = kDefaultTextEntryCaption;
                          return std::unique_ptr<QWidget>(
                              std::make_unique<TextEntryDialog>(o, LargeFontBoxes(), LargeFontFiles()));
                      }},
        LargeFontCase{"Editor", PushButtonRule::TextRoom,
                      [] {
                          // Static so the clock the editor refers to stays alive after the lambda
                          // returns.
                          static FakeClock clock(DateValueOf(2024, 12, 28, 23, 59, 58));
                          return std::unique_ptr<QWidget>(
                              std::make_unique<TaskEditorDialog>(nullptr, LargeFontFiles(), clock));
                      }},
        LargeFontCase{"Find", PushButtonRule::TextRoom,
                      [] {
                          // Static for the same reason as the clock: the find dialog uses the
                          // service after this lambda returns.
                          static FindService search(LargeFontBoxes());
                          return std::unique_ptr<QWidget>(std::make_unique<FindDialog>(search, TaskColumnNames()));
                      }},
        LargeFontCase{"CloseConfirmation", PushButtonRule::HintAndTextRoom,
                      [] {
                          // The `std::string` from `CloseConfirmText` lives until the end of the
                          // full expression, and `Box` copies the text into `r.text` before then.
                          return std::unique_ptr<QWidget>(CreateMessageBox(
                              Box("时间到了", CloseConfirmText("关机").c_str(), BoxButtons::YesNo)));
                      }},
        LargeFontCase{"Reminder", PushButtonRule::HintAndTextRoom,
                      [] {
                          QMessageBox* box = CreateMessageBox(Box("时间到了", "喝水", BoxButtons::Ok));
                          // The snooze buttons are added before the box is shown, so they are
                          // measured along with its own buttons.
                          AddSnoozeButtons(box, {5, 10, 30});
                          return std::unique_ptr<QWidget>(box);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFitTest, UpdateWizardPagesAndAboutBoxAtLargeFont)
{
    // The font grows before the wizard and the about box are made, and goes back when `font`
    // leaves scope at the end of the test.
    LargeFont font;
    UpdateService update;
    UpdateWizard wizard(update);
    Settle(&wizard);
    auto* pages = wizard.findChild<QTabWidget*>(QStringLiteral("选择夹"));
    ASSERT_NE(pages, nullptr);
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        Settle(&wizard);
        EXPECT_EQ(CutTexts(pages->widget(p)).join('\n').toStdString(), "") << "page " << p;
    }
    EXPECT_EQ(CutTexts(&wizard).join('\n').toStdString(), "");
    AboutBox* about = AboutBox::Open();
    ASSERT_NE(about, nullptr);
    Settle(about);
    EXPECT_EQ(CutTexts(about).join('\n').toStdString(), "");
    about->close();
}

TEST_F(TextFitTest, MainWindowAtLargeFont)
{
    // The harness starts after the font change, so the main window, its list and its status bar
    // are built at 150%.
    LargeFont font;
    AppHarness h;
    ASSERT_TRUE(h.Start());
    Settle(h.Window());
    EXPECT_EQ(CutTexts(h.Window()).join('\n').toStdString(), "");
}

// The long caption checks the title-bar rule at the end of `MessageBoxTitleAndText`, where the box
// itself must be wide enough for its title.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxFitTest,
    testing::Values(BoxCase{"CloseConfirmation",
                            Box("时间到了", CloseConfirmText("关机").c_str(), BoxButtons::YesNo)},
                    BoxCase{"ShortReminder", Box("时间到了", "喝水", BoxButtons::Ok)},
                    BoxCase{"LongCaption", Box("Vornix时间 - 找不到匹配的时间任务，请换一个关键字再试", "无",
                                               BoxButtons::Ok)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
