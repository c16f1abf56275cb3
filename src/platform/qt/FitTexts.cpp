#include "platform/qt/FitTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace vornix {

namespace {

// A layout sizes its widgets itself.
bool PlacedByHand(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return parent && !parent->layout();
}

}  // namespace

void GrowToShowTexts(QWidget* root)
{
    if (!root)
        return;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !PlacedByHand(label))
            continue;
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                label->resize(label->width(), need);
            continue;
        }
        const QSize need = label->sizeHint();
        const int room = label->parentWidget()->width() - label->x();
        const int width = std::max(label->width(), std::min(need.width(), room));
        const int height = std::max(label->height(), need.height());
        if (width != label->width() || height != label->height())
            label->resize(width, height);
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !PlacedByHand(button))
            continue;
        const int need = button->sizeHint().width();
        if (need > button->width())
            button->resize(need, button->height());
    }
}

}  // namespace vornix
