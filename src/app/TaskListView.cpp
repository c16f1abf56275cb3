/*
 * Shows the task model as a report-style list and keeps widths_, one array of text advances per
 * row, in step with the model's inserted, removed, changed and reset signals. Advances are summed
 * from a per-character cache that fills as characters are first met; a font change empties that
 * cache and measures every row again. FitColumns uses the stored widths only to find each column's
 * widest row, then takes the view's exact size hint for that one cell. The view also reports
 * selections as rows and turns right clicks and the menu keys into rightButtonPressed with a
 * screen position.
 */
#include "app/TaskListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/TaskListModel.h"
#include "platform/TextCodec.h"

namespace vornix {

TaskListView::TaskListView(QWidget* parent) : QTableView(parent)
{
    // A table keeps no per-row layout, so a row added to ten thousand costs
    // little; without grid and row headers it looks like a report list.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 6 pixels; changeEvent sets it again
    // when the font changes.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No editor ever opens, but the check box still toggles, because the delegate handles it as a
    // mouse event and not as an edit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultSectionSize(100);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TaskListView::SetTaskModel(TaskListModel* model)
{
    model_ = model;
    // OnReset at the end measures the rows the model already has, because those never arrive
    // through rowsInserted.
    setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TaskListView::OnRowsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskListView::OnRowsRemoved);
    connect(model, &QAbstractItemModel::dataChanged, this, &TaskListView::OnDataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TaskListView::OnReset);
    for (int c = 0; c < kTaskColumnCount; ++c)
        header()->resizeSection(c, 100);
    OnReset();
}

int TaskListView::TextAdvance(std::string_view utf8) const
{
    // The cache is created on first use, with 65,536 entries; -1 means the character has not been
    // measured yet.
    if (charAdvance_.empty())
        charAdvance_.assign(0x10000, -1);
    const QFontMetrics fm(font());
    int total = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t c = 0;
        pos += DecodeUtf8(utf8, pos, c);
        // Control characters are measured as blanks, the same way DisplayText shows them.
        if (c == U'\r' || c == U'\n' || c == U'\t')
            c = U' ';  // shown as blanks
        // Characters in the basic plane are cached; any other character is measured each time as a
        // one-character string.
        if (c < 0x10000) {
            int& a = charAdvance_[c];
            if (a < 0)
                a = fm.horizontalAdvance(QChar(static_cast<char16_t>(c)));
            total += a;
        } else {
            total += fm.horizontalAdvance(QString::fromUcs4(&c, 1));
        }
    }
    return total;
}

TaskListView::Widths TaskListView::MeasureRow(int row) const
{
    Widths w{};
    for (int c = 0; c < kTaskColumnCount; ++c)
        w[static_cast<std::size_t>(c)] = TextAdvance(model_->Book().CellText(row, c));
    return w;
}

void TaskListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        // Cached advances belong to the old font, so the cache is dropped and every row is
        // measured again.
        charAdvance_.clear();
        OnReset();
    }
}

void TaskListView::OnRowsInserted(const QModelIndex&, int first, int last)
{
    std::vector<Widths> added;
    // The count is inclusive: first 3 and last 5 give three rows, inserted at index 3, so widths_
    // stays aligned with the model's rows.
    added.reserve(static_cast<std::size_t>(last - first + 1));
    for (int r = first; r <= last; ++r)
        added.push_back(MeasureRow(r));
    widths_.insert(widths_.begin() + first, added.begin(), added.end());
}

void TaskListView::OnRowsRemoved(const QModelIndex&, int first, int last)
{
    // last is inclusive, so the erase ends at last + 1.
    widths_.erase(widths_.begin() + first, widths_.begin() + last + 1);
}

void TaskListView::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Rows beyond widths_ are skipped, so a change reported for an unmeasured row cannot write
    // past the end.
    for (int r = topLeft.row(); r <= bottomRight.row() && r < static_cast<int>(widths_.size()); ++r)
        widths_[static_cast<std::size_t>(r)] = MeasureRow(r);
}

void TaskListView::OnReset()
{
    widths_.clear();
    if (!model_)
        return;
    const int n = model_->rowCount();
    widths_.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        widths_.push_back(MeasureRow(r));
}

// Ties keep the earliest row because the comparison is strict; with no stored rows the result is
// 0.
int TaskListView::WidestRow(int column) const
{
    int best = 0;
    int widest = -1;
    for (std::size_t r = 0; r < widths_.size(); ++r) {
        if (widths_[r][static_cast<std::size_t>(column)] > widest) {
            widest = widths_[r][static_cast<std::size_t>(column)];
            best = static_cast<int>(r);
        }
    }
    return best;
}

void TaskListView::FitColumns()
{
    if (!model_ || model_->rowCount() == 0)
        return;
    const auto& titles = TaskColumnTitles();
    for (int c = 0; c < kTaskColumnCount; ++c) {
        // The delegate measures the widest cell with its check box, picture and margins.
        const int w = sizeHintForIndex(model_->index(WidestRow(c), c)).width();
        // t is the title's length in GBK bytes, not in pixels.
        const int t = static_cast<int>(GbkLength(titles[static_cast<std::size_t>(c)]));
        int width = w;
        // A 4-byte title gives a threshold of 4 × 6 + 18 = 42: a 30-pixel widest cell makes the
        // column max(30, header hint), while a 50-pixel cell sets 50 even when the title is wider.
        if (w < t * 6 + 18)
            width = std::max(w, header()->sectionSizeHint(c));
        header()->resizeSection(c, width);
    }
}

int TaskListView::CurrentSelectedRow() const
{
    if (!selectionModel())
        return -1;
    // Ranges come in no fixed order, so the smallest top is searched; with nothing selected the
    // result stays -1.
    int lowest = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid() && (lowest < 0 || range.top() < lowest))
            lowest = range.top();
    return lowest;
}

std::vector<int> TaskListView::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    // selectedRows lists only rows whose every column is selected; the sort returns them in
    // ascending order.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TaskListView::SelectedCount() const
{
    return selectionModel() ? static_cast<int>(selectionModel()->selectedRows().size()) : 0;
}

void TaskListView::SelectRows(SelectionToggle toggle)
{
    if (!model_ || !selectionModel() || model_->rowCount() == 0)
        return;
    // One range covers every cell, and the Rows flag applies each change to whole rows.
    const QItemSelection all(model_->index(0, 0),
                             model_->index(model_->rowCount() - 1, kTaskColumnCount - 1));
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    switch (toggle) {
    case SelectionToggle::SelectAll:
        flags |= QItemSelectionModel::Select;
        break;
    case SelectionToggle::DeselectAll:
        flags |= QItemSelectionModel::Deselect;
        break;
    case SelectionToggle::Invert:
        // Toggle flips each row on its own, so selected rows become unselected and the others
        // become selected.
        flags |= QItemSelectionModel::Toggle;
        break;
    }
    selectionModel()->select(all, flags);
}

void TaskListView::mousePressEvent(QMouseEvent* event)
{
    // A click on empty space clears the selection, as a report list does.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        clearSelection();
    // The base handler runs first, so the clicked row is current and selected before the menu
    // request goes out with the screen position.
    if (event->button() == Qt::RightButton) {
        QTableView::mousePressEvent(event);
        emit rightButtonPressed(event->globalPosition().toPoint());
        return;
    }
    QTableView::mousePressEvent(event);
}

void TaskListView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 counts only with Shift alone; any other modifier passes the key to the table.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The menu opens at the current row, or at the list's corner without one.
    const QRect row = visualRect(currentIndex());
    // visualRect is invalid without a current index; the point is in viewport coordinates until it
    // is mapped to the screen.
    const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    emit rightButtonPressed(viewport()->mapToGlobal(at));
}

}  // namespace vornix
