/*
 * Asks for a day on a calendar that starts at a given first day, and turns the accepted pick into
 * a date value; cancelling yields nothing.
 */
#include "app/PauseDateDialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "tasks/DateValue.h"

namespace vornix {

PauseDateDialog::PauseDateDialog(const QDate& first, QWidget* parent)
    : QDialog(parent), calendar_(new QCalendarWidget(this))
{
    setWindowTitle(QStringLiteral("暂停到…"));
    // Days before first cannot be picked, so the result is never earlier than first.
    calendar_->setMinimumDate(first);
    calendar_->setSelectedDate(first);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(buttons);
}

std::optional<double> PauseDateDialog::Ask()
{
    // Runs modally; Cancel, Esc or the close box all give nullopt.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const QDate d = calendar_->selectedDate();
    return DateValueOf(d.year(), d.month(), d.day());
}

}  // namespace vornix
