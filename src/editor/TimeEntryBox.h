#pragma once
// Turns a plain one-line edit box into an HH:MM:SS field: a click selects the
// field under it, spin buttons and Up/Down step it with wrap-around, Left and
// Right move between fields, digits are shifted in from the right. The box
// itself never receives a typed character, so its text always stays a time.
#include <string>

#include "platform/Clock.h"

namespace vornix {

// The few edit box operations the time box needs. Positions are character
// indexes; setting the start collapses the selection, as an edit box does.
class TimeTextBox {
public:
    virtual ~TimeTextBox() = default;

    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // Start of the selection, or the caret when nothing is selected.
    virtual int SelectionStart() const = 0;
    // Moves the caret there (clamped to 0..length) and drops the selection.
    virtual void SetSelectionStart(int start) = 0;
    virtual int SelectionLength() const = 0;
    // Selects length characters from the current start (clamped to the text).
    virtual void SetSelectionLength(int length) = 0;
    virtual std::string SelectedText() const = 0;
    // Replaces the selection and leaves the caret after the new text.
    virtual void ReplaceSelection(const std::string& text) = 0;
    // Max length 9, single line, centred, spin buttons handled by the owner.
    virtual void PrepareForTimeEntry() = 0;
};

// The keys the time box acts on. Its own type, so that a typed character
// (whose code may equal some platform's number for a key) can never be
// passed as a key: characters go to TypeChar, everything unnamed is Other.
enum TimeBoxKey : int {
    kTimeKeyOther = 0,
    kTimeKeyBackspace,
    kTimeKeyTab,
    kTimeKeyLeft,
    kTimeKeyUp,
    kTimeKeyRight,
    kTimeKeyDown,
    kTimeKeyDelete,
};

// Modifier state bits for KeyDown.
enum TimeBoxModifier : int {
    kTimeModShift = 1,
    kTimeModCtrl = 2,
    kTimeModAlt = 4,
};

class TimeEntryBox {
public:
    explicit TimeEntryBox(const Clock& clock = SystemClock::Instance()) : clock_(&clock) {}
    virtual ~TimeEntryBox() = default;
    TimeEntryBox(const TimeEntryBox&) = default;
    TimeEntryBox& operator=(const TimeEntryBox&) = default;

    // Writes the moment (or the clock's current time when not given) as HH:MM:SS.
    virtual void SetToTime(const LocalTime& moment, bool given);
    void SetToTime() { SetToTime(LocalTime{}, false); }

    // Binds the box (null detaches), prepares it and fills in the current time.
    virtual void Attach(TimeTextBox* box, bool zeroFill);
    void Detach() { box_ = nullptr; }

    // One spin step on the selected field (+1 up, -1 down), wrapping around.
    // A selection that is not one field (the whole text, say) is first narrowed
    // to the field at its start, so a step never writes a field over the rest.
    virtual void Spin(int delta);
    // Widens the selection to the two-character field under its start.
    virtual bool SnapSelection();
    // Shifts the typed digit into the selected field; 0 means "do not insert",
    // which is always the answer while a box is attached.
    virtual int TypeChar(char32_t code);
    // True: the box handles the key as usual; false: it is swallowed.
    virtual bool KeyDown(TimeBoxKey key, int modifiers);
    // Dragging and double clicks must not select anything else (false = ignored).
    virtual bool MouseMove();
    virtual bool DoubleClick();

    bool HasSelection() const { return hasSelection_; }
    int LastSelectionStart() const { return selectionStart_; }
    bool IsAttached() const { return box_ != nullptr; }

private:
    std::string Padded(int value) const;

    const Clock* clock_;
    std::string fillText_ = " ";
    TimeTextBox* box_ = nullptr;
    bool hasSelection_ = false;
    int selectionStart_ = 0;
};

}  // namespace vornix
