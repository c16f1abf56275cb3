/*
 * Implements TimeTextBox over a plain string whose fields tests read and set directly. SetText and
 * SetSelectionStart drop the selection, and a length is clipped to the text after start.
 * ReplaceSelection leaves the caret after the inserted text, and prepared counts
 * PrepareForTimeEntry calls.
 */
#pragma once
// An edit box in memory with the caret and selection rules of a real one.
#include <algorithm>
#include <string>

#include "editor/TimeEntryBox.h"

namespace vornix::test {

class FakeTimeTextBox final : public TimeTextBox {
public:
    std::string text;
    int start = 0;
    int length = 0;
    int prepared = 0;

    std::string Text() const override { return text; }
    void SetText(const std::string& t) override
    {
        text = t;
        start = 0;
        length = 0;
    }
    int SelectionStart() const override { return start; }
    void SetSelectionStart(int s) override
    {
        start = std::clamp(s, 0, static_cast<int>(text.size()));
        length = 0;
    }
    int SelectionLength() const override { return length; }
    void SetSelectionLength(int n) override
    {
        // Clipped against the current start, so set the start first: on "10:20:30" a start of 6
        // and a length of 8 give 2.
        length = std::clamp(n, 0, static_cast<int>(text.size()) - start);
    }
    std::string SelectedText() const override { return text.substr(start, length); }
    void ReplaceSelection(const std::string& t) override
    {
        text.replace(start, length, t);
        start += static_cast<int>(t.size());
        length = 0;
    }
    void PrepareForTimeEntry() override { ++prepared; }
};

}  // namespace vornix::test
