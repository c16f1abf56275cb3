#pragma once
// 暂停到…: the day from which the selected tasks fire again, picked on a calendar.
#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

namespace vornix {

class PauseDateDialog final : public QDialog {
    Q_OBJECT
public:
    // `first`: the earliest day offered, and the one selected at first.
    explicit PauseDateDialog(const QDate& first, QWidget* parent = nullptr);

    QCalendarWidget* Calendar() const { return calendar_; }
    // Runs the dialog; the day picked as a date value, nothing when cancelled.
    std::optional<double> Ask();

private:
    QCalendarWidget* calendar_;
};

}  // namespace vornix
