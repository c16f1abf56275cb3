#include "update/qt/HyperlinkLabel.h"

#include <QMouseEvent>

namespace vornix {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent)
{
    // Captions come from the release page: plain text, never markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #0000ee; text-decoration: underline;"));
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated(target_);
    QLabel::mouseReleaseEvent(event);
}

}  // namespace vornix
