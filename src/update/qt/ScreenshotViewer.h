#pragma once
// A bare window showing one release screenshot large. Everything is in a
// pop-up menu and a few keys: four ways of placing the picture, previous and
// next picture, full screen, close.
#include <QPixmap>
#include <QWidget>

#include <array>

class QAction;
class QMenu;

namespace vornix {

class ScreenshotViewer : public QWidget {
    Q_OBJECT
public:
    enum Mode { TopLeft = 0, Tiled = 1, Centred = 2, Stretched = 3 };

    // A window of its owner (the wizard), deleted when closed.
    explicit ScreenshotViewer(QWidget* owner);

    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const { return picture_; }
    int PictureMode() const { return mode_; }
    void SetPictureMode(int mode);

    bool InFullScreen() const;
    void ToggleFullScreen();

    QMenu* Menu() const { return menu_; }

    // Where the window was before full screen: left, top, width, height.
    static std::array<int, 4>& WindowRestoreRect();

signals:
    // +1: the previous screenshot, -1: the next one.
    void stepRequested(int d);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap picture_;
    int mode_ = Centred;
    QMenu* menu_;
    QAction* fullScreen_;
};

}  // namespace vornix
