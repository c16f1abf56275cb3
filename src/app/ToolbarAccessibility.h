#pragma once
// What a screen reader can do with the toolbar.
class QToolBar;

namespace vornix {

// Qt's tool buttons ignore "Toggle", the only action a checkable one offers
// a screen reader: the panel button and the toolbar's own "more" button could
// never be pressed that way. From now on a checkable toolbar button's toggle
// clicks it, as a mouse does. Call before the buttons are made.
void MakeToolbarButtonsPressable();

// Names the toolbar's own button for the tools a narrow window cannot show.
void NameToolbarExtension(QToolBar* toolbar);

}  // namespace vornix
