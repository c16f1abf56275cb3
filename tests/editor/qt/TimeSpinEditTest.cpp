/*
 * Tests TimeSpinEdit wired to a TimeEntryBox that reads a fixed fake clock. The fixture builds a
 * window holding the spin and a second line edit that can take focus, links the spin and the entry
 * box both ways, and sets 07:07:00. It then clicks the minutes field. Each script replays user
 * acts through Do. After every act the test checks that the text still matches HH:MM:SS, equals
 * the expected text, and has exactly one two-character field selected at the expected start.
 */
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/TimeEntryBox.h"
#include "editor/qt/TimeSpinEdit.h"
#include "fakes/FakeClock.h"

namespace vornix {
namespace {

using test::FakeClock;

// One thing a user does to the box, and what it must show afterwards.
struct Act {
    // Do replays each kind, and the meaning of arg depends on the kind as noted beside it.
    enum Kind {
        ClickAt,      // left click on the caret position arg
        Key,          // a named or unnamed key, with the text a keyboard would send
        Wheel,        // arg: angle delta
        StepBy,       // arg: steps, as the spin buttons' repeat timer calls it
        ButtonPress,  // arg: +1 upper arrow, -1 lower arrow, pressed with the mouse
        MiddleClick,
        Drop,         // text dragged in from elsewhere
        Compose,      // text committed by an input method to the edit box
        ComposeOnBox, // the same, sent to the spin box that has the focus
        FocusAway,    // arg: focus reason
        FocusBack,    // arg: focus reason
    } kind;
    // For Key, arg is the key code.
    int arg = 0;
    Qt::KeyboardModifiers mods = {};
    const char* typed = "";  // event text (Key) or the dropped / composed text
    const char* text = "";   // expected text
    int selStart = 0;        // expected field
};

struct BoxScript {
    const char* name;
    // The acts run in order on one box, so each expected state builds on the act before it.
    std::vector<Act> acts;
};

void PrintTo(const BoxScript& s, std::ostream* os) { *os << s.name; }

class TimeSpin : public ::testing::TestWithParam<BoxScript> {
protected:
    TimeSpin()
    {
        window.resize(300, 80);
        spin->setGeometry(10, 10, 120, 24);
        other->setGeometry(150, 10, 100, 24);
        spin->SetEntryBox(&entry);
        // The entry box is linked after the spin has its pointer to it. The destructor undoes the
        // link before the members are destroyed.
        entry.Attach(spin, true);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // Waiting for activation makes the focus changes in the scripts arrive as real focus
        // events.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        spin->setFocus(Qt::OtherFocusReason);
        spin->SetText("07:07:00");
        Click(4);  // start on the minutes
    }
    // Clears the spin's pointer to entry before the window destroys the spin and entry itself is
    // destroyed.
    ~TimeSpin() override { spin->SetEntryBox(nullptr); }

    void Click(int caret)
    {
        QLineEdit* edit = spin->Edit();
        std::vector<int> xs;
        // Scans every x at mid-height for pixels whose nearest caret position is the wanted one.
        // This adapts to any font.
        for (int x = 0; x < edit->width(); ++x)
            if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == caret)
                xs.push_back(x);
        ASSERT_FALSE(xs.empty());
        // Clicks in the middle of that run, so the press lands well inside the caret's span.
        const QPoint at(xs[xs.size() / 2], edit->height() / 2);
        QTest::mousePress(edit, Qt::LeftButton, {}, at);
        QTest::mouseRelease(edit, Qt::LeftButton, {}, at);
    }

    // Asks the current style where the arrow button sits, using an option that mirrors the spin's
    // own state.
    QPoint ArrowCentre(int direction)
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        opt.rect = spin->rect();
        opt.subControls = QStyle::SC_All;
        opt.buttonSymbols = spin->buttonSymbols();
        // Both directions are marked enabled so the rectangle is computed as if either arrow can
        // step.
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        opt.frame = spin->hasFrame();
        const QRect r = spin->style()->subControlRect(
            QStyle::CC_SpinBox, &opt,
            direction > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
        return r.center();
    }

    void Do(const Act& a)
    {
        QLineEdit* edit = spin->Edit();
        switch (a.kind) {
        case Act::ClickAt:
            Click(a.arg);
            break;
        case Act::Key: {
            // The event carries its text, so punctuation and other characters reach the box as
            // typed text. In the scripts, keys such as Backspace, Delete, Ctrl+A, Home and End
            // change nothing, while a plain Right moves the selection to the next field.
            QKeyEvent press(QEvent::KeyPress, a.arg, a.mods, QString::fromUtf8(a.typed));
            QKeyEvent release(QEvent::KeyRelease, a.arg, a.mods, QString::fromUtf8(a.typed));
            QApplication::sendEvent(spin, &press);
            QApplication::sendEvent(spin, &release);
            break;
        }
        case Act::Wheel: {
            const QPointF at = QPointF(spin->rect().center());
            // arg is the vertical angle delta. 120 is one notch and steps by one, or by ten with
            // Ctrl held.
            QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, a.arg), Qt::NoButton,
                              a.mods, Qt::NoScrollPhase, false);
            QApplication::sendEvent(spin, &wheel);
            break;
        }
        case Act::StepBy:
            // Calls stepBy directly, bypassing input events.
            spin->stepBy(a.arg);
            break;
        case Act::ButtonPress:
            QTest::mousePress(spin, Qt::LeftButton, {}, ArrowCentre(a.arg));
            QTest::mouseRelease(spin, Qt::LeftButton, {}, ArrowCentre(a.arg));
            break;
        case Act::MiddleClick:
            // Fills the selection clipboard so that a middle click has something to paste. The
            // scripts expect the time to stay unchanged.
            QApplication::clipboard()->setText(QStringLiteral("12"), QClipboard::Selection);
            QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(5, edit->height() / 2));
            break;
        case Act::Drop: {
            QMimeData data;
            data.setText(QString::fromUtf8(a.typed));
            const QPoint at(5, edit->height() / 2);
            // Enter, move and drop are sent in the order a real drag delivers them.
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(edit, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(edit, &move);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(edit, &drop);
            break;
        }
        case Act::Compose: {
            QInputMethodEvent composed;
            composed.setCommitString(QString::fromUtf8(a.typed));
            QApplication::sendEvent(edit, &composed);
            break;
        }
        case Act::ComposeOnBox: {
            QInputMethodEvent composed;
            composed.setCommitString(QString::fromUtf8(a.typed));
            QApplication::sendEvent(spin, &composed);
            break;
        }
        case Act::FocusAway:
            // The focus reason is cast from the int arg.
            other->setFocus(static_cast<Qt::FocusReason>(a.arg));
            break;
        case Act::FocusBack:
            // Coming back with Tab selects the hours field at 0. Mouse, active-window and other
            // reasons keep the field that was selected before.
            spin->setFocus(static_cast<Qt::FocusReason>(a.arg));
            break;
        }
    }

    FakeClock clock{DateValueOf(2024, 3, 1, 8, 5, 9)};
    TimeEntryBox entry{clock};
    QWidget window;
    TimeSpinEdit* spin = new TimeSpinEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
};

TEST_P(TimeSpin, EveryActionLeavesATimeWithOneFieldSelected)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QLineEdit* edit = spin->Edit();
    ASSERT_EQ(edit->text(), "07:07:00");
    // Fields start at 0, 3 and 6, so a start of 3 means the minutes are selected.
    ASSERT_EQ(edit->selectionStart(), 3);
    int i = 0;
    for (const Act& a : GetParam().acts) {
        SCOPED_TRACE("act " + std::to_string(i++));
        Do(a);
        EXPECT_TRUE(time.match(edit->text()).hasMatch()) << edit->text().toStdString();
        EXPECT_EQ(edit->text().toStdString(), a.text);
        EXPECT_EQ(edit->selectionStart(), a.selStart);
        // Exactly two characters, one whole field, must stay selected after every act.
        EXPECT_EQ(edit->selectedText().size(), 2);
    }
}

// Typed digits shift in: the field's last digit times ten plus the new digit, falling back to the
// new digit alone when the sum is above 59. Punctuation and other characters count as 0. So from
// 07, a period gives 70 and then 00, a 5 gives 05, and an apostrophe gives 50. Stepping wraps
// within a field: hours 07 stepped by -8 gives 23, and +1 from 23 gives 00. The wheel still steps
// the field after focus has moved away.
INSTANTIATE_TEST_SUITE_P(
    Acts, TimeSpin,
    ::testing::Values(
        BoxScript{"EnterThenUpStepsTheField",
                  {{Act::Key, Qt::Key_Return, {}, "\r", "07:07:00", 3},
                   {Act::Key, Qt::Key_Up, {}, "", "07:08:00", 3},
                   {Act::Key, Qt::Key_Enter, Qt::KeypadModifier, "\r", "07:08:00", 3},
                   {Act::StepBy, 1, {}, "", "07:09:00", 3},
                   {Act::Key, Qt::Key_Return, {}, "\r", "07:09:00", 3},
                   {Act::Wheel, 120, {}, "", "07:10:00", 3},
                   {Act::Key, Qt::Key_Return, {}, "\r", "07:10:00", 3},
                   {Act::ButtonPress, +1, {}, "", "07:11:00", 3}}},
        BoxScript{"PunctuationIsTypedNotTakenForKeys",
                  {{Act::Key, Qt::Key_Period, {}, ".", "07:00:00", 3},  // 70 > 59
                   {Act::Key, Qt::Key_5, {}, "5", "07:05:00", 3},
                   {Act::Key, Qt::Key_Apostrophe, {}, "'", "07:50:00", 3},
                   {Act::Key, Qt::Key_Percent, Qt::ShiftModifier, "%", "07:00:00", 3},
                   {Act::Key, Qt::Key_4, {}, "4", "07:04:00", 3},
                   {Act::Key, Qt::Key_Ampersand, Qt::ShiftModifier, "&", "07:40:00", 3},
                   {Act::Key, Qt::Key_ParenLeft, Qt::ShiftModifier, "(", "07:00:00", 3}}},
        BoxScript{"OtherCharactersTypeZero",
                  {{Act::Key, Qt::Key_2, Qt::KeypadModifier, "2", "07:02:00", 3},
                   {Act::Key, 0, {}, "五", "07:20:00", 3},
                   {Act::Key, Qt::Key_Eacute, {}, "é", "07:00:00", 3},
                   {Act::Key, Qt::Key_3, {}, "3", "07:03:00", 3},
                   {Act::Compose, 0, {}, "4", "07:34:00", 3},
                   {Act::ComposeOnBox, 0, {}, "5x", "07:50:00", 3}}},  // 345 > 59, then 050
        BoxScript{"UnnamedKeysDoNotMoveOrChangeAnything",
                  {{Act::Key, Qt::Key_Home, {}, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_End, {}, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_Insert, {}, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_Escape, {}, "\x1b", "07:07:00", 3},
                   {Act::Key, Qt::Key_PageUp, {}, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_F14, {}, "", "07:07:00", 3},  // undo on X11
                   {Act::Key, Qt::Key_F20, {}, "", "07:07:00", 3},  // cut on X11
                   {Act::Key, Qt::Key_Backspace, {}, "\b", "07:07:00", 3},
                   {Act::Key, Qt::Key_Delete, {}, "\x7f", "07:07:00", 3},
                   {Act::Key, Qt::Key_A, Qt::ControlModifier, "\x01", "07:07:00", 3},
                   {Act::Key, Qt::Key_Right, Qt::ShiftModifier, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_Right, {}, "", "07:07:00", 6}}},
        BoxScript{"PasteAndDropLeaveTheTime",
                  {{Act::Key, Qt::Key_V, Qt::ControlModifier, "\x16", "07:07:00", 3},
                   {Act::Key, Qt::Key_Insert, Qt::ShiftModifier, "", "07:07:00", 3},
                   {Act::Key, Qt::Key_F18, {}, "", "07:07:00", 3},  // paste on X11
                   {Act::Key, Qt::Key_Paste, {}, "", "07:07:00", 3},
                   {Act::MiddleClick, 0, {}, "", "07:07:00", 3},
                   {Act::Drop, 0, {}, "12:34", "07:07:00", 3},
                   {Act::Key, Qt::Key_Up, {}, "", "07:08:00", 3}}},
        BoxScript{"WheelAndSpinButtonsWrap",
                  {{Act::Wheel, -120, {}, "", "07:06:00", 3},
                   {Act::Wheel, 120, Qt::ControlModifier, "", "07:16:00", 3},
                   {Act::ClickAt, 1, {}, "", "07:16:00", 0},
                   {Act::StepBy, -8, {}, "", "23:16:00", 0},
                   {Act::ButtonPress, +1, {}, "", "00:16:00", 0},
                   {Act::ButtonPress, -1, {}, "", "23:16:00", 0}}},
        BoxScript{"FocusChangesKeepOneField",
                  {{Act::FocusAway, Qt::TabFocusReason, {}, "", "07:07:00", 3},
                   {Act::FocusBack, Qt::MouseFocusReason, {}, "", "07:07:00", 3},
                   {Act::FocusAway, Qt::ActiveWindowFocusReason, {}, "", "07:07:00", 3},
                   {Act::FocusBack, Qt::OtherFocusReason, {}, "", "07:07:00", 3},
                   {Act::FocusAway, Qt::MouseFocusReason, {}, "", "07:07:00", 3},
                   {Act::Wheel, 120, {}, "", "07:08:00", 3},
                   {Act::FocusBack, Qt::TabFocusReason, {}, "", "07:08:00", 0},
                   {Act::Key, Qt::Key_Up, {}, "", "08:08:00", 0},
                   {Act::FocusAway, Qt::BacktabFocusReason, {}, "", "08:08:00", 0},
                   {Act::StepBy, 1, {}, "", "09:08:00", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
