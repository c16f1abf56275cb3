/*
 * Shows one pixmap in a top-level window of its owner and paints it in one of four placements
 * picked by mode_. A pop-up menu on a left or right click and the keys 0–3, the arrows, Enter and
 * Esc drive the placement, stepping, full screen and closing. Stepping only emits stepRequested;
 * the owner must answer with SetPicture. Full screen is kept as the check mark of fullScreen_.
 * Where placement is honoured, the window goes frameless and covers the screen, saving its earlier
 * rectangle in a static that every viewer shares. A close request made in full screen only leaves
 * full screen.
 */
#include "update/qt/ScreenshotViewer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/qt/DisplayPlatform.h"

namespace vornix {

std::array<int, 4>& ScreenshotViewer::WindowRestoreRect()
{
    // One rectangle for the whole process, zero until a viewer first enters full screen, so a
    // second viewer restores to the last rectangle any viewer saved.
    static std::array<int, 4> rect{};
    return rect;
}

ScreenshotViewer::ScreenshotViewer(QWidget* owner)
    : QWidget(owner, Qt::Window), menu_(new QMenu(QStringLiteral("文件"), this))
{
    // After a close is accepted the widget is deleted, and any QPointer to it, such as the
    // wizard's viewer_, turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ScreenshotViewer"));
    setWindowTitle(QString());
    setGeometry(50, 50, 400, 400);

    const char* modeTexts[] = {"&Z.居左     0", "&P.平铺     1", "&J.居中     2", "&F.缩放     3"};
    // Each action captures its own m, so menu item m sets mode m, the same number that digit key m
    // sets.
    for (int m = 0; m < 4; ++m)
        menu_->addAction(QString::fromUtf8(modeTexts[m]), this, [this, m] { SetPictureMode(m); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("&S.上一张   ←↑"), this, [this] { emit stepRequested(+1); });
    menu_->addAction(QStringLiteral("&X.下一张   →↓"), this, [this] { emit stepRequested(-1); });
    menu_->addSeparator();
    fullScreen_ = menu_->addAction(QStringLiteral("&Q.全屏     Enter"));
    fullScreen_->setCheckable(true);
    // The check mark is flipped by ToggleFullScreen itself.
    connect(fullScreen_, &QAction::triggered, this, [this] {
        // Qt flips a checkable action's check before triggered fires, so this undoes that flip and
        // leaves ToggleFullScreen's own flip to set the new state.
        fullScreen_->setChecked(!fullScreen_->isChecked());
        ToggleFullScreen();
    });
    menu_->addSeparator();
    // Destroys the window without a close request, so it works in full screen too.
    menu_->addAction(QStringLiteral("&G.关闭     Esc"), this, [this] {
        hide();
        deleteLater();
    });
    menu_->addSeparator();
    // It has no slot, so choosing it only dismisses the menu.
    menu_->addAction(QStringLiteral("&Q.取消菜单"));
}

void ScreenshotViewer::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void ScreenshotViewer::SetPictureMode(int mode)
{
    mode_ = mode;
    update();
}

bool ScreenshotViewer::InFullScreen() const
{
    return fullScreen_->isChecked();
}

void ScreenshotViewer::ToggleFullScreen()
{
    // The flip comes first, so every test below reads the state being entered.
    fullScreen_->setChecked(!fullScreen_->isChecked());
    // Where a window cannot place itself (Wayland) the compositor does it.
    if (!PlacementHonoured()) {
        fullScreen_->isChecked() ? showFullScreen() : showNormal();
        return;
    }
    auto& restore = WindowRestoreRect();
    if (fullScreen_->isChecked()) {
        QRect g = geometry();
        // Saved before the geometry changes, so leaving full screen returns to the framed size and
        // place.
        restore = {g.x(), g.y(), g.width(), g.height()};
        setWindowFlag(Qt::FramelessWindowHint, true);
        // Without a screen, a 1024×768 area is used.
        QRect s = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
        setGeometry(0, 0, s.width(), s.height());
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setGeometry(restore[0], restore[1], restore[2], restore[3]);
    }
    // Changing window flags hides a widget in Qt, so it has to be shown again in both branches.
    show();
}

void ScreenshotViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (picture_.isNull())
        return;
    switch (mode_) {
    case TopLeft:
        p.drawPixmap(0, 0, picture_);
        break;
    case Tiled:
        p.drawTiledPixmap(rect(), picture_);
        break;
    case Stretched:
        p.drawPixmap(rect(), picture_);
        break;
    default:
        // Covers Centred and any other mode value; a picture larger than the window gets negative
        // offsets, e.g. width 400 and picture 600 give x = -100, and is clipped evenly on both
        // sides.
        p.drawPixmap((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_);
        break;
    }
}

void ScreenshotViewer::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, such as the middle one, do nothing.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        menu_->popup(event->globalPosition().toPoint());
}

void ScreenshotViewer::keyPressEvent(QKeyEvent* event)
{
    // Digits of the numeric keypad are other keys and do nothing.
    bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
        if (!keypad)
            SetPictureMode(event->key() - Qt::Key_0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        emit stepRequested(+1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        emit stepRequested(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ToggleFullScreen();
        break;
    case Qt::Key_Escape:
        // Goes through closeEvent, so the first Esc in full screen only leaves it and a second Esc
        // closes.
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ScreenshotViewer::closeEvent(QCloseEvent* event)
{
    // The event is ignored, so the window survives and WA_DeleteOnClose does not delete it.
    if (InFullScreen()) {
        ToggleFullScreen();
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace vornix
