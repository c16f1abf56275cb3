/*
 * Keeps an attached TimeTextBox as an HH:MM:SS text whose two-character fields start at positions
 * 0, 3 and 6. Every handler checks for a box first and, with none attached, does nothing or
 * returns the answer that lets the event through; Attach binds the box and writes the current
 * time. Spin and TypeChar leave the edited field selected again, so repeated steps and digits keep
 * working on the same field.
 */
#include "editor/TimeEntryBox.h"

#include "tasks/NumberText.h"

namespace vornix {

namespace {

constexpr double kTolerance = 0.0000001;

// Field start for any caret position: hour 0, minute 3, second 6.
int FieldStartOf(int position)
{
    if (position < 3)
        return 0;
    if (position < 6)
        return 3;
    return 6;
}

}  // namespace

std::string TimeEntryBox::Padded(int value) const
{
    std::string digits = std::to_string(value);
    // Single digits get the fill text chosen in Attach, so 7 gives "07" with zero fill and " 7"
    // otherwise.
    return digits.size() == 1 ? fillText_ + digits : digits;
}

void TimeEntryBox::SetToTime(const LocalTime& moment, bool given)
{
    if (!box_)
        return;
    const LocalTime t = given ? moment : clock_->LocalNow();
    box_->SetText(Padded(t.hour) + ":" + Padded(t.minute) + ":" + Padded(t.second));
}

void TimeEntryBox::Attach(TimeTextBox* box, bool zeroFill)
{
    box_ = box;
    if (!box_)
        return;
    box_->PrepareForTimeEntry();
    box_->SetSelectionStart(0);
    fillText_ = zeroFill ? "0" : " ";
    SetToTime();
}

bool TimeEntryBox::SnapSelection()
{
    if (!box_)
        return false;
    // A caret anywhere in a field moves to that field's start (4 goes to 3) before two characters
    // are selected.
    box_->SetSelectionStart(FieldStartOf(box_->SelectionStart()));
    selectionStart_ = box_->SelectionStart();
    box_->SetSelectionLength(2);
    hasSelection_ = box_->SelectionLength() != 0;
    return hasSelection_;
}

void TimeEntryBox::Spin(int delta)
{
    if (!box_)
        return;
    // Nothing selected steps the hour field; a selection that is not exactly one field is snapped
    // first.
    if (box_->SelectedText().empty()) {
        box_->SetSelectionStart(0);
        box_->SetSelectionLength(2);
    } else if (box_->SelectionLength() != 2 ||
               FieldStartOf(box_->SelectionStart()) != box_->SelectionStart()) {
        SnapSelection();
    }
    const int start = box_->SelectionStart();
    double v = ReadNumber(box_->SelectedText()) + delta;
    // Hours run 0..23, minutes and seconds 0..59, wrapping: one step down from 00 gives 23 (or
    // 59), one step up from 59 gives 00.
    const double top = start > 2 ? 59.0 : 23.0;
    if (v < -kTolerance)
        v = top;
    else if (v - top > kTolerance)
        v = 0.0;
    box_->ReplaceSelection(Padded(static_cast<int>(TruncateToInt32(v))));
    box_->SetSelectionStart(start);
    box_->SetSelectionLength(2);
}

int TimeEntryBox::TypeChar(char32_t code)
{
    if (!box_)
        return static_cast<int>(code);
    const int start = box_->SelectionStart();
    if (box_->SelectedText().empty() || box_->SelectionLength() != 2 ||
        (start != 0 && start != 3 && start != 6))
        return 0;
    const int digit = (code >= U'0' && code <= U'9') ? static_cast<int>(code - U'0') : 0;
    // Non-digits count as 0. The digit is appended to the field's text, so the old units become
    // tens: "05" then 3 reads 053, giving 53; over the limit only the digit stays, so hour "05"
    // then 7 gives 07.
    const double shifted = ReadNumber(box_->SelectedText() + std::to_string(digit));
    const double top = start > 2 ? 59.0 : 23.0;
    const int value = shifted > top ? digit : static_cast<int>(TruncateToInt32(shifted));
    box_->ReplaceSelection(Padded(value));
    box_->SetSelectionStart(start);
    box_->SetSelectionLength(2);
    return 0;
}

bool TimeEntryBox::KeyDown(TimeBoxKey key, int modifiers)
{
    if (!box_)
        return true;
    // Backspace, Delete and any key with modifiers are swallowed; unnamed keys such as Tab pass
    // through.
    if (key == kTimeKeyBackspace || key == kTimeKeyDelete || modifiers != 0)
        return false;
    switch (key) {
    case kTimeKeyUp:
        Spin(+1);
        return false;
    case kTimeKeyDown:
        Spin(-1);
        return false;
    case kTimeKeyRight:
        // From 6 the start 9 is clamped to the text length 8, which wraps to the hour field; Left
        // steps back one and the snap below lands on the previous field's start.
        box_->SetSelectionStart(box_->SelectionStart() + 3);
        if (box_->SelectionStart() == 8)
            box_->SetSelectionStart(0);
        break;
    case kTimeKeyLeft:
        box_->SetSelectionStart(box_->SelectionStart() - 1);
        break;
    default:
        return true;
    }
    box_->SetSelectionLength(2);
    SnapSelection();
    return false;
}

bool TimeEntryBox::MouseMove()
{
    return box_ == nullptr;
}

bool TimeEntryBox::DoubleClick()
{
    return box_ == nullptr;
}

}  // namespace vornix
