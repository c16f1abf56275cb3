#include "platform/qt/FitTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>
#include <map>
#include <vector>

namespace vornix {

namespace {

// A layout sizes its widgets itself.
bool PlacedByHand(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return parent && !parent->layout();
}

// Frames and group boxes hold controls of the form; other widgets' children
// (a spin box's edit, a combo box's view) are their own business.
bool HoldsControls(const QWidget* w)
{
    return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject ||
           w->metaObject() == &QWidget::staticMetaObject;
}

int PushButtonNeed(const QPushButton* button)
{
    // The text's width plus the frame, not the style's minimum button width:
    // small buttons such as "..." are designed so.
    QStyleOptionButton o;
    o.initFrom(button);
    o.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &o, button);
    int need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    return button->width() - room.width() + need;
}

int LineEditNeed(const QLineEdit* edit)
{
    // The text starts 2 pixels (Qt's fixed side margin) into the contents and
    // ends as far from the right edge; the cursor after it takes a pixel more.
    QStyleOptionFrame o;
    o.initFrom(edit);
    o.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, edit) : 0;
    o.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &o, edit);
    const QMargins text = edit->textMargins();
    constexpr int kSideMargin = 2;
    const int start = contents.x() + text.left() + kSideMargin;
    const int end = edit->width() - (contents.x() + contents.width()) + text.right() + kSideMargin;
    return start + edit->fontMetrics().horizontalAdvance(edit->text()) + 1 + end;
}

// The size w needs for its own text (never less than it has).
QSize TextNeed(const QWidget* w)
{
    QSize need = w->size();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return need;
        if (label->wordWrap())
            return need.expandedTo(QSize(0, label->heightForWidth(label->width())));
        return need.expandedTo(label->sizeHint());
    }
    if (const auto* push = qobject_cast<const QPushButton*>(w))
        return push->text().isEmpty() ? need : need.expandedTo(QSize(PushButtonNeed(push), 0));
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() ? need : need.expandedTo(QSize(button->sizeHint().width(), 0));
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->count() == 0 ? need : need.expandedTo(QSize(combo->sizeHint().width(), 0));
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().isEmpty() ? need : need.expandedTo(QSize(LineEditNeed(edit), 0));
    return need;
}

bool Overlap(int a0, int a1, int b0, int b1)
{
    return a0 < b1 && b0 < a1;
}

// How far each control moves to the right: past what grew into it from the
// left in its row, keeping up to 4 pixels of the designed gap; a control
// standing on another (a radio button on a group box's title) moves with it.
// Given rectangles with x and y swapped, how far each moves down.
std::map<QWidget*, int> Shifts(const std::vector<QWidget*>& kids, std::map<QWidget*, QRect>& was,
                               std::map<QWidget*, int>& width)
{
    constexpr int kGap = 4;
    std::map<QWidget*, int> shifts;
    auto byX = kids;
    std::stable_sort(byX.begin(), byX.end(), [&](QWidget* a, QWidget* b) { return was[a].x() < was[b].x(); });
    for (QWidget* s : byX) {
        const QRect r = was[s];
        int shift = 0;
        for (QWidget* k : byX) {
            const QRect q = was[k];
            if (k == s || !Overlap(q.y(), q.y() + q.height(), r.y(), r.y() + r.height()))
                continue;
            const int qRight = q.x() + q.width();
            if (qRight <= r.x()) {
                const int gap = std::min(kGap, r.x() - qRight);
                shift = std::max(shift, shifts[k] + q.x() + width[k] + gap - r.x());
            } else if (q.x() < r.x() && r.x() + r.width() <= qRight) {
                shift = std::max(shift, shifts[k]);
            }
        }
        shifts[s] = shift;
    }
    return shifts;
}

// Arranges the controls inside holder (grown, moved right and down) and
// returns the size holder needs to hold them.
QSize Arrange(QWidget* holder)
{
    if (holder->layout())
        return holder->size();
    std::vector<QWidget*> kids;
    for (QObject* o : holder->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow())
            kids.push_back(w);
    }
    if (kids.empty())
        return holder->size();

    std::map<QWidget*, QRect> was;
    std::map<QWidget*, QSize> need;
    int right = 0, bottom = 0;
    for (QWidget* w : kids) {
        was[w] = w->geometry();
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    for (QWidget* w : kids)
        need[w] = HoldsControls(w) ? Arrange(w) : TextNeed(w);
    // A designed column (same class, left edge and width) keeps one width.
    for (QWidget* w : kids) {
        for (QWidget* other : kids) {
            if (other->metaObject() == w->metaObject() && was[other].x() == was[w].x() &&
                was[other].width() == was[w].width())
                need[w].setWidth(std::max(need[w].width(), need[other].width()));
        }
    }

    std::map<QWidget*, QRect> wasAcross;  // x and y swapped: "left of" becomes "above"
    std::map<QWidget*, int> wide, high;
    for (QWidget* w : kids) {
        const QRect r = was[w];
        wasAcross[w] = QRect(r.y(), r.x(), r.height(), r.width());
        wide[w] = need[w].width();
        high[w] = need[w].height();
    }
    std::map<QWidget*, int> dx = Shifts(kids, was, wide);
    std::map<QWidget*, int> dy = Shifts(kids, wasAcross, high);

    QSize holderNeed = holder->size();
    const int rightMargin = std::max(0, holder->width() - right);
    const int bottomMargin = std::max(0, holder->height() - bottom);
    for (QWidget* w : kids) {
        const QRect g(was[w].topLeft() + QPoint(dx[w], dy[w]), need[w]);
        if (g != was[w])
            w->setGeometry(g);
        holderNeed = holderNeed.expandedTo(QSize(g.x() + g.width() + rightMargin, g.y() + g.height() + bottomMargin));
    }
    return holderNeed;
}

}  // namespace

void GrowFormToShowTexts(QWidget* form)
{
    if (!form)
        return;
    const QSize need = Arrange(form);
    if (need != form->size())
        form->resize(need);
}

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
