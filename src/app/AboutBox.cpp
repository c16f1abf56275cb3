/*
 * Builds the about window: an ownerless dialog of centred labels with the icon, name, version and
 * description. Open keeps at most one box alive in a static guarded pointer and brings it forward.
 * A mouse press anywhere closes it, and the close deletes it.
 */
#include "app/AboutBox.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/Pictures.h"
#include "platform/Version.h"

namespace vornix {

AboutBox::AboutBox() : QWidget(nullptr, Qt::Dialog)
{
    setObjectName(QStringLiteral("AboutBox"));
    // Closing deletes the widget, so the guarded pointer in Open reads null afterwards and the
    // next Open builds a fresh box.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于 ") + QString::fromUtf8(kProductName));
    setWindowIcon(AppIcon());

    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(AppIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("<b>Vornix时间</b>"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("版本 %1").arg(QString::fromUtf8(kProductVersion)), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    auto* what = new QLabel(QStringLiteral("自动化、全天候的多任务时间警醒系统：按时提醒、播放声音、打开文件与网址、关闭系统。"), this);
    what->setObjectName(QStringLiteral("aboutWhat"));
    what->setWordWrap(true);
    what->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("（单击关闭）"), this);
    hint->setAlignment(Qt::AlignCenter);
    // Presses pass through every label, so a click on text also reaches mousePressEvent and closes
    // the box.
    for (QLabel* label : {picture, name, version, what, hint})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(picture);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(what);
    layout->addWidget(hint);
    setFixedWidth(300);
}

AboutBox* AboutBox::Open()
{
    // QPointer turns null when the box is deleted, so a closed box is never reused.
    static QPointer<AboutBox> box;
    if (!box)
        box = new AboutBox;
    // An already open box is shown and brought to the front rather than duplicated.
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

void AboutBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

}  // namespace vornix
