#include "editor/qt/TimeSpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace vornix {

namespace {

int KeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return kTimeKeyBackspace;
    case Qt::Key_Tab: return kTimeKeyTab;
    case Qt::Key_Left: return kTimeKeyLeft;
    case Qt::Key_Up: return kTimeKeyUp;
    case Qt::Key_Right: return kTimeKeyRight;
    case Qt::Key_Down: return kTimeKeyDown;
    case Qt::Key_Delete: return kTimeKeyDelete;
    default: return qtKey;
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
    if (IsModifierKey(event->key())) {
        event->accept();
        return;
    }
    if (!entry_->KeyDown(KeyCode(event->key()), Modifiers(event->modifiers()))) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        // The character goes to the time box, never into the edit box.
        entry_->TypeChar(static_cast<char32_t>(text.toUcs4().value(0)));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->accept();  // a plain edit box does nothing with these
        return;
    default:
        QAbstractSpinBox::keyPressEvent(event);
    }
}

void TimeSpinEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    // Tabbing in selects the whole text; a spin on that would replace it all.
    if (entry_ && entry_->IsAttached() && SelectionLength() > 2)
        entry_->SnapSelection();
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
