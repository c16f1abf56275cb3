/*
 * Runs TimeEntryBox over a FakeTimeTextBox with scripted clicks, keys, typed characters and spins,
 * checking text and selection after each one. Separate tests cover filling the time on attach,
 * typing without a whole field selected, and a box with nothing attached. The scripts show the
 * rules: a snap selects the two digits of one field, and arrows and spins step a field with
 * wrap-around. A typed digit is appended to the field's value, and the field restarts at that
 * digit when the result is over the field's maximum.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeTimeTextBox.h"
#include "editor/TimeEntryBox.h"
#include "fakes/FakeClock.h"

namespace vornix {
namespace {

using test::FakeClock;
using test::FakeTimeTextBox;

// One user step on the box and what it must show afterwards.
struct Step {
    enum Kind { Click, SelectToEnd, Key, Char, SpinUp, SpinDown } kind;
    int arg = 0;          // caret position, selection start, key or character
    int modifiers = 0;
    std::string text;     // expected text
    int selStart = 0;     // expected selection
    // Defaults to 2, the width of one field, since nearly every step is expected to leave exactly
    // one field selected.
    int selLength = 2;
    bool keyPassed = false;  // expected KeyDown result
};

// One named start text and its steps; each step starts from what the step before it left.
struct Script {
    const char* name;
    std::string startText;
    std::vector<Step> steps;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class TimeEntryBoxScript : public ::testing::TestWithParam<Script> {};

// The clock's 08:05:09 fills the box on Attach; the start text then overwrites the field directly,
// so each script starts from its own time.
TEST_P(TimeEntryBoxScript, EachStepLeavesTextAndSelection)
{
    FakeClock clock(DateValueOf(2024, 3, 1, 8, 5, 9));
    FakeTimeTextBox box;
    TimeEntryBox entry(clock);
    entry.Attach(&box, true);
    box.text = GetParam().startText;

    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.kind) {
        case Step::Click:  // press puts the caret, release snaps
            box.SetSelectionStart(step.arg);
            // Snapping returns true with a box attached; the detached test shows it returns false
            // without one.
            EXPECT_TRUE(entry.SnapSelection());
            break;
        case Step::SelectToEnd:  // what an edit box's select-all leaves
            box.SetSelectionStart(step.arg);
            // Length 8 is clipped to the text after the start: from 4 it gives 4 and from 6 it
            // gives 2, as the spin script expects.
            box.SetSelectionLength(8);
            break;
        case Step::Key:
            EXPECT_EQ(entry.KeyDown(static_cast<TimeBoxKey>(step.arg), step.modifiers),
                      step.keyPassed);
            break;
        case Step::Char:
            // An attached box returns 0 because it takes the character itself; a detached one
            // hands the character back.
            EXPECT_EQ(entry.TypeChar(static_cast<char32_t>(step.arg)), 0);
            break;
        case Step::SpinUp:
            entry.Spin(+1);
            break;
        case Step::SpinDown:
            entry.Spin(-1);
            break;
        }
        EXPECT_EQ(box.text, step.text);
        EXPECT_EQ(box.start, step.selStart);
        EXPECT_EQ(box.length, step.selLength);
    }
}

// HourWrapsBothWays: 23 steps up to 00 and back. DigitsShiftInFromTheRight: minutes 07 with 5 make
// 75 > 59, so the field restarts at 05; 05 with 3 make 53, which fits. LetterTypesAsZero: 12 with
// a letter read as 0 make 120 > 23, so 00. A click snaps to the field whose digits touch the
// caret: positions 4 and 5 give minutes, 2 gives hours and 8 gives seconds. Editing keys and keys
// with Shift or Ctrl return false and change nothing; Tab and other keys return true and are left
// to the edit box.
INSTANTIATE_TEST_SUITE_P(
    Steps, TimeEntryBoxScript,
    ::testing::Values(
        Script{"HourWrapsBothWays", "23:00:00",
               {{Step::Click, 1, 0, "23:00:00", 0},
                {Step::SpinUp, 0, 0, "00:00:00", 0},
                {Step::SpinDown, 0, 0, "23:00:00", 0},
                {Step::Key, kTimeKeyUp, 0, "00:00:00", 0},
                {Step::Key, kTimeKeyDown, 0, "23:00:00", 0}}},
        Script{"SecondsWrapBothWays", "10:20:59",
               {{Step::Click, 7, 0, "10:20:59", 6},
                {Step::Key, kTimeKeyUp, 0, "10:20:00", 6},
                {Step::Key, kTimeKeyDown, 0, "10:20:59", 6},
                {Step::SpinDown, 0, 0, "10:20:58", 6}}},
        Script{"ClickOnSecondMinuteDigitSelectsMinutes", "10:20:30",
               {{Step::Click, 4, 0, "10:20:30", 3}, {Step::Click, 5, 0, "10:20:30", 3},
                {Step::Click, 8, 0, "10:20:30", 6}, {Step::Click, 2, 0, "10:20:30", 0}}},
        Script{"SpinWithoutSelectionWorksOnHours", "08:30:00",
               {{Step::SpinUp, 0, 0, "09:30:00", 0}}},
        Script{"SpinOnAWiderSelectionStepsTheFieldAtItsStart", "07:07:00",
               {{Step::SelectToEnd, 0, 0, "07:07:00", 0, 8},
                {Step::SpinUp, 0, 0, "08:07:00", 0},
                {Step::SelectToEnd, 4, 0, "08:07:00", 4, 4},
                {Step::SpinDown, 0, 0, "08:06:00", 3},
                {Step::SelectToEnd, 6, 0, "08:06:00", 6, 2},
                {Step::SpinDown, 0, 0, "08:06:59", 6}}},
        Script{"DigitsShiftInFromTheRight", "08:07:00",
               {{Step::Click, 3, 0, "08:07:00", 3},
                {Step::Char, '5', 0, "08:05:00", 3},   // 75 > 59 starts again at 5
                {Step::Char, '3', 0, "08:53:00", 3},
                {Step::Click, 0, 0, "08:53:00", 0},
                {Step::Char, '2', 0, "02:53:00", 0}}},  // 82 > 23
        Script{"HourTakesTwoThenThree", "00:00:00",
               {{Step::Click, 0, 0, "00:00:00", 0},
                {Step::Char, '2', 0, "02:00:00", 0},
                {Step::Char, '3', 0, "23:00:00", 0},
                {Step::Char, '5', 0, "05:00:00", 0}}},
        Script{"LetterTypesAsZero", "12:00:00",
               {{Step::Click, 0, 0, "12:00:00", 0}, {Step::Char, 'x', 0, "00:00:00", 0},
                {Step::Char, '7', 0, "07:00:00", 0}}},
        Script{"RightStepsRoundAndLeftStopsAtHours", "01:02:03",
               {{Step::Click, 0, 0, "01:02:03", 0},
                {Step::Key, kTimeKeyRight, 0, "01:02:03", 3},
                {Step::Key, kTimeKeyRight, 0, "01:02:03", 6},
                {Step::Key, kTimeKeyRight, 0, "01:02:03", 0},
                {Step::Key, kTimeKeyLeft, 0, "01:02:03", 0},
                {Step::Key, kTimeKeyRight, 0, "01:02:03", 3},
                {Step::Key, kTimeKeyRight, 0, "01:02:03", 6},
                {Step::Key, kTimeKeyLeft, 0, "01:02:03", 3},
                {Step::Key, kTimeKeyLeft, 0, "01:02:03", 0}}},
        Script{"EditingKeysAndModifiedKeysAreSwallowed", "01:02:03",
               {{Step::Click, 3, 0, "01:02:03", 3},
                {Step::Key, kTimeKeyBackspace, 0, "01:02:03", 3, 2, false},
                {Step::Key, kTimeKeyDelete, 0, "01:02:03", 3, 2, false},
                {Step::Key, kTimeKeyRight, kTimeModShift, "01:02:03", 3, 2, false},
                {Step::Key, kTimeKeyUp, kTimeModCtrl, "01:02:03", 3, 2, false},
                {Step::Key, kTimeKeyTab, 0, "01:02:03", 3, 2, true},
                {Step::Key, kTimeKeyOther, 0, "01:02:03", 3, 2, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Attach with true pads with zeros and with false pads with spaces, and it calls
// PrepareForTimeEntry once. SetToTime() reads the clock again, while SetToTime with a LocalTime
// and true shows that time.
TEST(TimeEntryBox, AttachFillsCurrentTimeWithLeadingZeros)
{
    FakeClock clock(DateValueOf(2024, 3, 1, 8, 5, 9));
    FakeTimeTextBox box;
    TimeEntryBox entry(clock);
    entry.Attach(&box, true);
    EXPECT_EQ(box.text, "08:05:09");
    EXPECT_EQ(box.prepared, 1);

    FakeTimeTextBox spaced;
    TimeEntryBox blank(clock);
    blank.Attach(&spaced, false);
    EXPECT_EQ(spaced.text, " 8: 5: 9");

    clock.Set(2024, 3, 1, 23, 59, 0);
    entry.SetToTime();
    EXPECT_EQ(box.text, "23:59:00");
    entry.SetToTime(LocalTime{2024, 1, 1, 7, 0, 1, 1}, true);
    EXPECT_EQ(box.text, "07:00:01");
}

// Built without a clock. TypeChar changes nothing unless exactly one field's two digits are
// selected, yet it still returns 0 for a bare caret or a selection across the colon.
TEST(TimeEntryBox, TypingNeedsAWholeFieldSelected)
{
    FakeTimeTextBox box;
    TimeEntryBox entry;
    entry.Attach(&box, true);
    box.text = "10:20:30";
    box.SetSelectionStart(4);  // caret only
    EXPECT_EQ(entry.TypeChar('5'), 0);
    box.SetSelectionStart(1);
    box.SetSelectionLength(2);  // two characters, but across a field border
    EXPECT_EQ(entry.TypeChar('5'), 0);
    EXPECT_EQ(box.text, "10:20:30");
}

// With no box attached, each call returns the value that leaves handling to the edit box, and Spin
// does nothing; after Attach, MouseMove and DoubleClick return false.
TEST(TimeEntryBox, DetachedBoxLeavesEverythingToTheEditBox)
{
    TimeEntryBox entry;
    EXPECT_FALSE(entry.SnapSelection());
    EXPECT_TRUE(entry.KeyDown(kTimeKeyUp, 0));
    EXPECT_TRUE(entry.KeyDown(kTimeKeyOther, 0));
    EXPECT_EQ(entry.TypeChar('7'), '7');
    EXPECT_TRUE(entry.MouseMove());
    EXPECT_TRUE(entry.DoubleClick());
    entry.Spin(1);  // must not crash

    FakeTimeTextBox box;
    entry.Attach(&box, true);
    EXPECT_FALSE(entry.MouseMove());
    EXPECT_FALSE(entry.DoubleClick());
}

}  // namespace
}  // namespace vornix
