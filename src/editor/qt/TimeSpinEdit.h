#pragma once
// An edit box with spin buttons whose every key, character, click and spin is
// handed to a TimeEntryBox, which keeps the text a valid HH:MM:SS.
#include <QAbstractSpinBox>

#include "editor/TimeEntryBox.h"

namespace vornix {

class TimeSpinEdit final : public QAbstractSpinBox, public TimeTextBox {
    Q_OBJECT
public:
    explicit TimeSpinEdit(QWidget* parent = nullptr);
    ~TimeSpinEdit() override;

    // The object that decides what happens; null hands everything back to the box.
    void SetEntryBox(TimeEntryBox* entry) { entry_ = entry; }
    TimeEntryBox* EntryBox() const { return entry_; }
    QLineEdit* Edit() const { return lineEdit(); }

    // TimeTextBox
    std::string Text() const override;
    void SetText(const std::string& text) override;
    int SelectionStart() const override;
    void SetSelectionStart(int start) override;
    int SelectionLength() const override;
    void SetSelectionLength(int length) override;
    std::string SelectedText() const override;
    void ReplaceSelection(const std::string& text) override;
    void PrepareForTimeEntry() override;

    // QAbstractSpinBox: the buttons come here.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands each printable character to the time box; false when there was none.
    bool TypeText(const QString& text);

    TimeEntryBox* entry_ = nullptr;
};

}  // namespace vornix
