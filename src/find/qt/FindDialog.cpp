/*
 * Builds the find dialog from the service's saved settings and writes each later control change
 * straight back to the service, which owns the search and its thread. The controls are filled
 * while their signals are blocked, and the handlers are connected only afterwards, so loading the
 * settings sends nothing back. ItemViewTarget carries a hit from the search thread to the GUI
 * thread as a queued call on the application object, and acts only if the view still exists.
 * TaskColumnNames builds the column list in the same "\r\n"-joined form that the constructor
 * splits.
 */
#include "find/qt/FindDialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include "platform/qt/FitTexts.h"
#include "tasks/TaskBook.h"
#include "ui_FindDialog.h"

namespace vornix {

namespace {

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

FindDialog::FindDialog(FindService& search, const QString& columnNames, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FindDialog>()), search_(search)
{
    ui_->setupUi(this);
    const FindSettings settings = search_.Settings();
    {
        // Filling the controls is not an edit: the position stays.
        const QSignalBlocker blockCombo(ui_->组合框查找列);
        const QSignalBlocker blockEdit(ui_->编辑框查找);
        // Each name between "\r\n" separators becomes one entry, in order, so entry i stands for
        // column i.
        ui_->组合框查找列->addItems(columnNames.split(QStringLiteral("\r\n")));
        // Any engine value other than wildcard or regex shows as the plain button, just as
        // MatchText treats it as plain.
        switch (settings.engine) {
        case kFindWildcard:
            ui_->单选框通配符->setChecked(true);
            break;
        case kFindRegex:
            ui_->单选框正则表达式->setChecked(true);
            break;
        default:
            ui_->单选框常规->setChecked(true);
            break;
        }
        ui_->编辑框查找->setText(ToQt(settings.keyword));
        // Column -1 means all columns: the box is ticked and the list shows no current entry; any
        // other value selects that entry.
        ui_->选择框查找全部列->setChecked(settings.column == -1);
        ui_->组合框查找列->setCurrentIndex(settings.column == -1 ? -1 : settings.column);
        ui_->选择框全字匹配->setChecked(settings.wholeWord);
        ui_->选择框忽略大小写->setChecked(settings.ignoreCase);
    }
    // Laid out in pixels for a smaller font than most desktops have; the
    // column list needs the room of its longest name.
    GrowFormToShowTexts(this);
    ui_->编辑框查找->setFocus();

    // The engines are set on click, not on toggle, so programmatic checks above never reach the
    // service.
    connect(ui_->单选框常规, &QRadioButton::clicked, this, [this] { search_.SetEngine(kFindPlain); });
    connect(ui_->单选框通配符, &QRadioButton::clicked, this, [this] { search_.SetEngine(kFindWildcard); });
    connect(ui_->单选框正则表达式, &QRadioButton::clicked, this, [this] { search_.SetEngine(kFindRegex); });
    connect(ui_->选择框查找全部列, &QCheckBox::clicked, this, &FindDialog::ColumnChoiceChanged);
    connect(ui_->组合框查找列, &QComboBox::currentIndexChanged, this, &FindDialog::ColumnChoiceChanged);
    connect(ui_->选择框全字匹配, &QCheckBox::clicked, this, [this](bool on) { search_.SetWholeWord(on); });
    connect(ui_->选择框忽略大小写, &QCheckBox::clicked, this, [this](bool on) { search_.SetIgnoreCase(on); });
    connect(ui_->编辑框查找, &QLineEdit::textChanged, this,
            [this](const QString& text) { search_.SetKeyword(text.toStdString()); });
    connect(ui_->按钮查找, &QPushButton::clicked, this, &FindDialog::StartSearch);
}

FindDialog::~FindDialog() = default;

void FindDialog::ColumnChoiceChanged()
{
    // Unticking all-columns while no entry is chosen passes -1, the same value that all columns
    // uses.
    search_.SetColumn(ui_->选择框查找全部列->isChecked() ? -1 : ui_->组合框查找列->currentIndex());
}

void FindDialog::StartSearch()
{
    // The service owns the thread, so closing the dialog never cuts it short.
    search_.StartSearch();
}

void ItemViewTarget::RevealRow(int row)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued on the application object, the lambda runs later on the GUI thread, while RevealRow
    // returns to the search thread at once.
    QMetaObject::invokeMethod(
        app,
        [view = view_, row] {
            // The QPointer turns null once the view is destroyed; the model and the selection
            // model are checked too, since either can be missing.
            if (!view || !view->model() || !view->selectionModel())
                return;
            // The row may have gone since the search found it.
            const QModelIndex index = view->model()->index(row, 0);
            if (!index.isValid())
                return;
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // EnsureVisible scrolls only as far as needed to bring the row into view.
            view->scrollTo(index, QAbstractItemView::EnsureVisible);
        },
        Qt::QueuedConnection);
}

QString TaskColumnNames()
{
    QStringList names;
    for (const std::string& title : TaskColumnTitles())
        names << ToQt(title);
    return names.join(QStringLiteral("\r\n"));
}

}  // namespace vornix
