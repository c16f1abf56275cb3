/*
 * Splits its area between two auto-repeating arrow buttons and turns their clicks into stepped(+1)
 * or stepped(-1), so holding a button keeps stepping.
 */
#include "update/qt/SpinnerButtons.h"

#include <QToolButton>

namespace vornix {

SpinnerButtons::SpinnerButtons(QWidget* parent)
    : QWidget(parent), back_(new QToolButton(this)), forward_(new QToolButton(this))
{
    back_->setArrowType(Qt::LeftArrow);
    forward_->setArrowType(Qt::RightArrow);
    back_->setAutoRepeat(true);
    forward_->setAutoRepeat(true);
    // Arrows alone say nothing to a screen reader.
    back_->setAccessibleName(QStringLiteral("上一张截图"));
    forward_->setAccessibleName(QStringLiteral("下一张截图"));
    connect(back_, &QToolButton::clicked, this, [this] { emit stepped(+1); });
    connect(forward_, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

void SpinnerButtons::resizeEvent(QResizeEvent*)
{
    // An odd width gives the spare pixel to the right button: a width of 31 makes 15 and 16.
    int half = width() / 2;
    back_->setGeometry(0, 0, half, height());
    forward_->setGeometry(half, 0, width() - half, height());
}

}  // namespace vornix
