#pragma once
// Forms laid out in pixels for a smaller font than most desktops have: labels
// and buttons are grown where the font needs more room, never shrunk or moved.
class QWidget;

namespace vornix {

// Grows every label and button under root that would cut its text: wrapped
// labels get the height their width needs, others the size of their text
// (wider only up to their parent's right edge); buttons the width of theirs.
void GrowToShowTexts(QWidget* root);

// For a form placed in pixels (frames and group boxes inside): every label,
// button, drop-down (its longest item) and line edit (its text as built) gets
// the width its text needs, controls in one designed column (same left edge
// and width) growing together. What stands to the right in the same row moves
// right, what stands below moves down, frames and group boxes grow to hold
// their contents, and form grows right and down only. Nothing shrinks.
void GrowFormToShowTexts(QWidget* form);

}  // namespace vornix
