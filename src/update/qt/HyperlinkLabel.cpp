/*
 * A label that looks and acts like a link, emitting activated with its target on a left click
 * released inside it, or on Space, Return or Enter while it has focus.
 */
#include "update/qt/HyperlinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vornix {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent)
{
    // Captions come from the release page: plain text, never markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #0000ee; text-decoration: underline;"));
    // Strong focus lets the label be reached with Tab or a click, so the key handling below can
    // fire.
    setFocusPolicy(Qt::StrongFocus);
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the label before release does not activate it; the base class still sees
    // the event either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated(target_);
    QLabel::mouseReleaseEvent(event);
}

void HyperlinkLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit activated(target_);
        // Returning here consumes the key, so the base class does not also act on it.
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace vornix
