#pragma once
// Forms laid out in pixels for a smaller font than most desktops have: labels
// and buttons are grown where the font needs more room, never shrunk or moved.
class QWidget;

namespace vornix {

// Grows every label and button under root that would cut its text: wrapped
// labels get the height their width needs, others the size of their text
// (wider only up to their parent's right edge); buttons the width of theirs.
void GrowToShowTexts(QWidget* root);

}  // namespace vornix
