/*
 * Serves the TaskBook's rows to Qt views as a flat table: row and column counts, cell texts, and a
 * check box and type picture in column 0. The model registers as the book's listener while it
 * exists, so each change the book announces before and after making it becomes the matching begin…
 * or end… model call, or a row refresh. A check-box edit goes through setData to the book first,
 * and checkBoxChanged is emitted only when the book accepts it.
 */
#include "app/TaskListModel.h"

#include "app/Pictures.h"
#include "tasks/HoldText.h"

namespace vornix {

TaskListModel::TaskListModel(TaskBook& book, QObject* parent)
    : QAbstractTableModel(parent), book_(book)
{
    // The book is held by reference and the destructor clears the listener again, so the book has
    // to outlive the model.
    book_.SetListener(this);
}

TaskListModel::~TaskListModel()
{
    book_.SetListener(nullptr);
}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; any valid parent reports none, which keeps the table flat.
    return parent.isValid() ? 0 : book_.Count();
}

int TaskListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTaskColumnCount;
}

QString TaskListModel::DisplayText(int row, int column) const
{
    std::string cell = book_.CellText(row, column);
    // The schedule column tells a held task from a free one.
    if (column == 2)
        cell += HoldText(book_.State(row));
    // Each control character becomes one blank, so the text keeps its length: "a\r\nb" shows as "a
    // b" with two blanks.
    QString text = QString::fromStdString(cell);
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return text;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    // Rows outside the book's current count give an empty value and never reach CellText or State.
    if (row < 0 || row >= book_.Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(row, index.column());
    case Qt::CheckStateRole:
        // Only column 0 has a check state or a picture; other columns fall through to the empty
        // value.
        if (index.column() == 0)
            return book_.State(row).started ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::DecorationRole:
        // Picture 0 is used for fixed-point kinds and picture 1 for every other kind.
        if (index.column() == 0)
            return TypePicture(IsFixedPoint(book_.State(row).kind) ? 0 : 1);
        break;
    default:
        break;
    }
    return {};
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The title list is indexed only after the section has been checked against kTaskColumnCount.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kTaskColumnCount)
        return QString::fromStdString(TaskColumnTitles()[static_cast<std::size_t>(section)]);
    // Alignment is given for every horizontal section, whatever its index.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TaskListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only check-state writes to column 0 are accepted; text edits and other columns are refused.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole ||
        index.row() >= book_.Count())
        return false;
    // Any value other than Checked, including a partial check, counts as off (0).
    const int state = value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
    // A refused write leaves record, state and box as they were.
    if (!book_.SetStarted(index.row(), state == 1))
        return false;
    // Emitted only after the book accepted the new state, with the row and 0 or 1.
    emit checkBoxChanged(index.row(), state);
    return true;
}

void TaskListModel::RefreshRow(int row)
{
    // A row that is no longer in the book emits nothing.
    if (row >= 0 && row < book_.Count())
        emit dataChanged(index(row, 0), index(row, kTaskColumnCount - 1));
}

void TaskListModel::RefreshCheckBox(int row)
{
    // Only the check-state role is named, so views refetch the box and leave the texts alone.
    if (row >= 0 && row < book_.Count())
        emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

// Each listener call maps onto one Qt call, so the book has to pair every AboutTo… call with its
// partner after the change; inserts and removes are at the root index.
void TaskListModel::AboutToReset() { beginResetModel(); }
void TaskListModel::Reset() { endResetModel(); }
void TaskListModel::AboutToInsert(int first, int last) { beginInsertRows({}, first, last); }
void TaskListModel::Inserted() { endInsertRows(); }
void TaskListModel::AboutToRemove(int first, int last) { beginRemoveRows({}, first, last); }
void TaskListModel::Removed() { endRemoveRows(); }
void TaskListModel::RowChanged(int row) { RefreshRow(row); }
void TaskListModel::StartedChanged(int row) { RefreshCheckBox(row); }

}  // namespace vornix
