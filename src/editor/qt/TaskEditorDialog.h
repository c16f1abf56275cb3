#pragma once
// "参数设置": the modeless panel in which the user composes one task. It saves
// nothing itself; the add and modify commands read it through
// StoreEditorToRecord, and LoadRecordToEditor shows a stored task in it.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

#include "editor/EditorValues.h"
#include "editor/TimeEntryBox.h"
#include "tasks/TimeTask.h"

class QAction;

namespace Ui {
class TaskEditorDialog;
}

namespace vornix {

class Clock;
class FilePicker;
class TaskBook;

// Which action row a browse button belongs to.
enum class BrowseTarget { Audio, Open, Visit };

class TaskEditorDialog final : public QDialog {
    Q_OBJECT
public:
    // panelAction: the main menu's "&M.显示面板", checked on creation and
    // unchecked when the panel is closed (may be null).
    TaskEditorDialog(QAction* panelAction, FilePicker& files, const Clock& clock,
                     QWidget* parent = nullptr);
    ~TaskEditorDialog() override;

    EditorValues Values() const;
    void SetValues(const EditorValues& values);

    // false: amount and unit; true: hour, minute and second boxes.
    bool TimerEntryMode() const { return timerEntryMode_; }
    void ToggleTimerEntryMode();
    // true: drop-down calendar; false: date with spin buttons.
    bool DateCalendarStyle() const;
    void ToggleDateStyle();

    void SetTimeToNow();        // 时间实时
    void SetSystemTimeToNow();  // 计时实时
    void Browse(BrowseTarget target);
    void EditPopupText();
    void EditNotesText();

    bool TaskComponentsOn() const;
    TimeEntryBox& TimeBox() { return timeBox_; }
    TimeEntryBox& SystemTimeBox() { return systemTimeBox_; }

    void reject() override;

signals:
    // `选择框任务组件` was checked: the selected task is to be loaded.
    void loadSelectedRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideAsClosed();
    void ShowTimerEntryMode();

    std::unique_ptr<Ui::TaskEditorDialog> ui_;
    QPointer<QAction> panelAction_;
    FilePicker& files_;
    TimeEntryBox timeBox_;
    TimeEntryBox systemTimeBox_;
    bool timerEntryMode_ = false;
};

// Writes the editor's task as record `recordNumber` (overwrite) or as a new
// record appended to the book; returns the record number written, or 0 when
// nothing was stored (then *hint, if given, says why).
int StoreEditorToRecord(TaskEditorDialog& editor, TaskBook& book, int recordNumber, bool overwrite,
                        std::string* hint = nullptr);

// Shows a stored task in the editor.
void LoadRecordToEditor(TaskEditorDialog& editor, const TimeTask& task);

}  // namespace vornix
