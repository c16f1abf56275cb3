#include "editor/qt/TimeSpinEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace vornix {

namespace {

TimeBoxKey KeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return kTimeKeyBackspace;
    case Qt::Key_Tab: return kTimeKeyTab;
    case Qt::Key_Left: return kTimeKeyLeft;
    case Qt::Key_Up: return kTimeKeyUp;
    case Qt::Key_Right: return kTimeKeyRight;
    case Qt::Key_Down: return kTimeKeyDown;
    case Qt::Key_Delete: return kTimeKeyDelete;
    default: return kTimeKeyOther;
    }
}

int Modifiers(Qt::KeyboardModifiers m)
{
    int state = 0;
    if (m & Qt::ShiftModifier)
        state |= kTimeModShift;
    if (m & Qt::ControlModifier)
        state |= kTimeModCtrl;
    if (m & Qt::AltModifier)
        state |= kTimeModAlt;
    return state;
}

bool IsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

}  // namespace

TimeSpinEdit::TimeSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    lineEdit()->installEventFilter(this);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Paste or delete from a context menu would break the time text.
    setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    // Typed characters must arrive as keys, not as composed text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
}

TimeSpinEdit::~TimeSpinEdit()
{
    if (entry_)
        entry_->Detach();
}

std::string TimeSpinEdit::Text() const
{
    return lineEdit()->text().toStdString();
}

void TimeSpinEdit::SetText(const std::string& text)
{
    lineEdit()->setText(QString::fromStdString(text));
}

int TimeSpinEdit::SelectionStart() const
{
    const QLineEdit* e = lineEdit();
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TimeSpinEdit::SetSelectionStart(int start)
{
    QLineEdit* e = lineEdit();
    e->deselect();
    e->setCursorPosition(std::clamp(start, 0, static_cast<int>(e->text().size())));
}

int TimeSpinEdit::SelectionLength() const
{
    return static_cast<int>(lineEdit()->selectedText().size());
}

void TimeSpinEdit::SetSelectionLength(int length)
{
    QLineEdit* e = lineEdit();
    const int start = SelectionStart();
    const int n = std::clamp(length, 0, static_cast<int>(e->text().size()) - start);
    if (n == 0) {
        e->deselect();
        e->setCursorPosition(start);
    } else {
        e->setSelection(start, n);
    }
}

std::string TimeSpinEdit::SelectedText() const
{
    return lineEdit()->selectedText().toStdString();
}

void TimeSpinEdit::ReplaceSelection(const std::string& text)
{
    lineEdit()->insert(QString::fromStdString(text));
}

void TimeSpinEdit::PrepareForTimeEntry()
{
    lineEdit()->setMaxLength(9);
    setAlignment(Qt::AlignCenter);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setFrame(true);
}

void TimeSpinEdit::stepBy(int steps)
{
    if (!entry_ || !entry_->IsAttached())
        return;
    const int delta = steps > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(steps); ++i)
        entry_->Spin(delta);
}

void TimeSpinEdit::keyPressEvent(QKeyEvent* event)
{
    if (!entry_ || !entry_->IsAttached()) {
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    event->accept();
    if (IsModifierKey(event->key()))
        return;
    const TimeBoxKey key = KeyOf(event->key());
    const int modifiers = Modifiers(event->modifiers());
    if (key != kTimeKeyOther) {
        if (entry_->KeyDown(key, modifiers))
            event->ignore();  // Tab: the focus chain's, not the text's
        return;
    }
    // Shift is part of typing a character; Ctrl and Alt make it a command.
    if ((modifiers & (kTimeModCtrl | kTimeModAlt)) == 0 && TypeText(event->text()))
        return;
    if (!entry_->KeyDown(kTimeKeyOther, modifiers))
        return;
    // Enter, Escape, Home, paste keys and the like would select, move or change
    // the text; they belong to the dialog instead.
    event->ignore();
}

bool TimeSpinEdit::TypeText(const QString& text)
{
    bool typed = false;
    for (const char32_t code : text.toUcs4()) {
        if (!QChar::isPrint(code))
            continue;
        entry_->TypeChar(code);
        typed = true;
    }
    return typed;
}

bool TimeSpinEdit::event(QEvent* event)
{
    // The spin box would pass composed text straight on to its edit box.
    if (event->type() == QEvent::InputMethod && entry_ && entry_->IsAttached()) {
        inputMethodEvent(static_cast<QInputMethodEvent*>(event));
        return true;
    }
    return QAbstractSpinBox::event(event);
}

void TimeSpinEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (entry_ && entry_->IsAttached())
        TypeText(event->commitString());
    event->accept();
}

void TimeSpinEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    // Tabbing in selects the whole text (a spin on that would replace it all),
    // other reasons may leave a bare caret: either way one field is selected.
    if (entry_ && entry_->IsAttached())
        entry_->SnapSelection();
}

void TimeSpinEdit::focusOutEvent(QFocusEvent* event)
{
    const int start = SelectionStart();
    QAbstractSpinBox::focusOutEvent(event);  // the edit box drops its selection here
    if (entry_ && entry_->IsAttached()) {
        SetSelectionStart(start);
        entry_->SnapSelection();
    }
}

bool TimeSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && entry_ && entry_->IsAttached()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            if (!entry_->MouseMove())
                return true;
            break;
        case QEvent::MouseButtonDblClick:
            if (!entry_->DoubleClick())
                return true;
            break;
        case QEvent::InputMethod:
            inputMethodEvent(static_cast<QInputMethodEvent*>(event));
            return true;
        case QEvent::MouseButtonPress:
            // The middle button would paste the X selection into the text.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                return true;
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                lineEdit()->event(event);  // the caret first, then the field around it
                entry_->SnapSelection();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

}  // namespace vornix
