/*
 * Installs an accessibility factory that gives each checkable tool button whose parent is a
 * QToolBar a check-box interface; its toggle and press actions click the button. For any other
 * object the factory returns null, so Qt uses its own interface. When Qt supplies no name, the
 * button's text with its mnemonic marks removed is used.
 */
#include "app/ToolbarAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolBar>
#include <QToolButton>

namespace vornix {

namespace {

class CheckableToolButtonAccessible final : public QAccessibleWidget {
public:
    explicit CheckableToolButtonAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            // The shown text without its mnemonic mark ("&&" stands for "&").
            text = Button()->text();
            // A placeholder protects the literal ampersand: "A && &B" becomes "A \x01 &B", then "A
            // \x01 B", then "A & B".
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            text.remove(QLatin1Char('&'));
            text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The checked state is read from the button at each query, so it follows clicks from any
        // source.
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        // Toggle is listed first, ahead of Qt's own actions.
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == toggleAction() || name == pressAction()) {
            // On a disabled button a toggle or press does nothing and is not passed on to the base
            // class.
            if (Button()->isEnabled())
                Button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* ToolButtonAccessible(const QString&, QObject* object)
{
    auto* button = qobject_cast<QToolButton*>(object);
    // Buttons in any container other than a toolbar keep Qt's own interface.
    if (!button || !button->isCheckable() || !qobject_cast<QToolBar*>(button->parentWidget()))
        return nullptr;
    return new CheckableToolButtonAccessible(button);
}

}  // namespace

void MakeToolbarButtonsPressable()
{
    // The static initializer installs the factory once per process, however often this is called.
    static const bool installed = (QAccessible::installFactory(&ToolButtonAccessible), true);
    (void)installed;
}

void NameToolbarExtension(QToolBar* toolbar)
{
    // Looks the extension button up by Qt's object name; if no such child exists, nothing changes.
    if (auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("更多工具"));
        more->setAccessibleDescription(QStringLiteral("显示窗口太窄放不下的工具按钮"));
    }
}

}  // namespace vornix
