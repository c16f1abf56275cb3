/*
 * Drives a ScreenshotViewer made as a child of a shown owner widget and given a 100 by 50 picture,
 * red on the left half and blue on the right, through key clicks, menu actions and mouse presses.
 * Colours are checked by grabbing the viewer into an image, so the tests see what was painted
 * rather than internal state. The viewer is held in a QPointer, so tests that close it can see it
 * gone once Deliver has run the pending deferred deletes. TearDown deletes whatever is left, and
 * mode numbers 0 to 3 match the digit keys.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "update/qt/ScreenshotViewer.h"

namespace vornix {
namespace {

// 100 x 50: left half red, right half blue.
QPixmap TwoColours()
{
    QPixmap pm(100, 50);
    QPainter p(&pm);
    p.fillRect(0, 0, 50, 50, Qt::red);
    p.fillRect(50, 0, 50, 50, Qt::blue);
    return pm;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.show();
        viewer = new ScreenshotViewer(&owner);
        viewer->SetPicture(TwoColours());
        viewer->show();
    }
    // If a test already closed the viewer, the QPointer is null and deleting a null pointer does
    // nothing.
    void TearDown() override { delete viewer.data(); }

    // Coordinates are viewer pixels, 0 to 399 at the default 400 by 400 size, so a probe can land
    // outside the picture.
    QColor At(int x, int y) { return viewer->grab().toImage().pixelColor(x, y); }
    QColor Background() { return viewer->palette().window().color(); }
    // The close tests expect the viewer gone only after these events are delivered, and this does
    // it without running a full event loop.
    void Deliver() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget owner;
    QPointer<ScreenshotViewer> viewer;
};

TEST_F(ViewerTest, StartsCentredInItsOwnPlace)
{
    // The default place is 50,50 in the owner's coordinates with a 400 by 400 size, showing the
    // picture centred and not full screen.
    EXPECT_EQ(viewer->geometry(), QRect(50, 50, 400, 400));
    EXPECT_EQ(viewer->PictureMode(), ScreenshotViewer::Centred);
    EXPECT_FALSE(viewer->InFullScreen());
    EXPECT_EQ(viewer->parentWidget(), &owner);
    EXPECT_TRUE(viewer->windowTitle().isEmpty());
}

struct Probe {
    int x, y;
    enum { Red, Blue, Back } colour;
};

// The key and modifiers to press, the number PictureMode must then report, and the pixels to
// sample.
struct ModeCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int mode;
    std::vector<Probe> probes;
};

class Modes : public ViewerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, DigitKeysPlaceThePicture)
{
    const auto& c = GetParam();
    QTest::keyClick(viewer, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(viewer->PictureMode(), c.mode);
    for (const auto& p : c.probes) {
        // Back is read from the viewer's palette when the test runs, because the background colour
        // is not a fixed value.
        QColor want = p.colour == Probe::Red ? QColor(Qt::red) : p.colour == Probe::Blue ? QColor(Qt::blue)
                                                                                         : Background();
        EXPECT_EQ(At(p.x, p.y), want) << "at " << p.x << "," << p.y;
    }
}

// TopLeft: x 10 is red, 60 blue, 110 is past the 100-pixel width so background. Tiled repeats
// every 100 by 50, so 160,60 maps to 60,10 (blue) and 310,260 to 10,10 (red). Centred puts the
// corner at (400-100)/2 = 150 and (400-50)/2 = 175, so 160,180 is picture pixel 10,5 (red).
// Stretched scales to 400 by 400, putting the split at x 200. A keypad 0 changes nothing, so the
// mode stays Centred.
INSTANTIATE_TEST_SUITE_P(Table, Modes, ::testing::Values(
    ModeCase{"TopLeft", Qt::Key_0, {}, 0,
             {{10, 10, Probe::Red}, {60, 10, Probe::Blue}, {110, 10, Probe::Back}, {200, 200, Probe::Back}}},
    ModeCase{"Tiled", Qt::Key_1, {}, 1,
             {{10, 10, Probe::Red}, {60, 10, Probe::Blue}, {110, 10, Probe::Red}, {160, 60, Probe::Blue},
              {390, 390, Probe::Blue}, {310, 260, Probe::Red}}},
    ModeCase{"Centred", Qt::Key_2, {}, 2,
             {{160, 180, Probe::Red}, {210, 180, Probe::Blue}, {10, 10, Probe::Back}}},
    ModeCase{"Stretched", Qt::Key_3, {}, 3,
             {{10, 10, Probe::Red}, {190, 390, Probe::Red}, {210, 10, Probe::Blue}, {390, 390, Probe::Blue}}},
    ModeCase{"KeypadDigitIgnored", Qt::Key_0, Qt::KeypadModifier, 2,
             {{10, 10, Probe::Back}, {160, 180, Probe::Red}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Return and the keypad Enter both toggle full screen, so this test enters with one and leaves
// with the other.
TEST_F(ViewerTest, EnterTwiceReturnsToFormerPlaceAndBorder)
{
    viewer->setGeometry(70, 80, 300, 200);
    QTest::keyClick(viewer, Qt::Key_Return);
    EXPECT_TRUE(viewer->InFullScreen());
    EXPECT_TRUE(viewer->windowFlags() & Qt::FramelessWindowHint);
    QRect screen = viewer->screen()->geometry();
    EXPECT_EQ(viewer->geometry(), QRect(0, 0, screen.width(), screen.height()));
    // The rect saved on entering full screen is x, y, width, height, and it is read through the
    // class rather than this viewer.
    EXPECT_EQ(ScreenshotViewer::WindowRestoreRect(), (std::array<int, 4>{70, 80, 300, 200}));
    QTest::keyClick(viewer, Qt::Key_Enter);
    EXPECT_FALSE(viewer->InFullScreen());
    EXPECT_FALSE(viewer->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(viewer->geometry(), QRect(70, 80, 300, 200));
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(ViewerTest, EscapeInFullScreenFirstLeavesFullScreen)
{
    QTest::keyClick(viewer, Qt::Key_Return);
    ASSERT_TRUE(viewer->InFullScreen());
    QTest::keyClick(viewer, Qt::Key_Escape);
    // Deliver first, so ASSERT_TRUE(viewer) shows the first Escape only left full screen and did
    // not also close the viewer.
    Deliver();
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->InFullScreen());
    EXPECT_TRUE(viewer->isVisible());
    QTest::keyClick(viewer, Qt::Key_Escape);
    Deliver();
    // The second Escape, now out of full screen, closes the viewer, and the QPointer is null once
    // that deletion is delivered.
    EXPECT_TRUE(viewer.isNull());
}

TEST_F(ViewerTest, MenuHoldsTheItemsInOrderAndCloseWorksInFullScreen)
{
    QStringList texts;
    // Separators are recorded as "-", so where the dividers sit is checked along with the item
    // texts.
    for (QAction* a : viewer->Menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("&Z.居左     0"), QStringLiteral("&P.平铺     1"),
                         QStringLiteral("&J.居中     2"), QStringLiteral("&F.缩放     3"), QStringLiteral("-"),
                         QStringLiteral("&S.上一张   ←↑"), QStringLiteral("&X.下一张   →↓"), QStringLiteral("-"),
                         QStringLiteral("&Q.全屏     Enter"), QStringLiteral("-"),
                         QStringLiteral("&G.关闭     Esc"), QStringLiteral("-"), QStringLiteral("&Q.取消菜单")}));

    QSignalSpy steps(viewer.data(), &ScreenshotViewer::stepRequested);
    // Indexes count the separators: 3 is the fourth mode item, 5 and 6 the two step items, 8 full
    // screen and 10 close.
    auto actions = viewer->Menu()->actions();
    actions[5]->trigger();
    actions[6]->trigger();
    ASSERT_EQ(steps.size(), 2);
    // The first step item asks for +1 and the second for -1, the same signs that Left/Up and
    // Right/Down send below.
    EXPECT_EQ(steps[0][0].toInt(), +1);
    EXPECT_EQ(steps[1][0].toInt(), -1);
    actions[3]->trigger();
    EXPECT_EQ(viewer->PictureMode(), 3);
    actions[8]->trigger();
    EXPECT_TRUE(viewer->InFullScreen());
    // The full-screen item is checkable and shows the state it entered.
    EXPECT_TRUE(actions[8]->isChecked());
    // Close still works while the viewer is full screen.
    actions[10]->trigger();
    Deliver();
    EXPECT_TRUE(viewer.isNull());
}

TEST_F(ViewerTest, EitherMouseButtonPopsUpTheMenu)
{
    for (auto button : {Qt::LeftButton, Qt::RightButton}) {
        // A press alone pops the menu up for either button, and the menu is hidden again so the
        // second button starts from a closed menu.
        QTest::mousePress(viewer, button, {}, QPoint(20, 20));
        EXPECT_TRUE(viewer->Menu()->isVisible());
        viewer->Menu()->hide();
    }
}

TEST_F(ViewerTest, ArrowKeysAskForNeighbours)
{
    QSignalSpy steps(viewer.data(), &ScreenshotViewer::stepRequested);
    for (auto key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(viewer, key);
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0][0].toInt(), 1);
    EXPECT_EQ(steps[1][0].toInt(), 1);
    EXPECT_EQ(steps[2][0].toInt(), -1);
    EXPECT_EQ(steps[3][0].toInt(), -1);
}

}  // namespace
}  // namespace vornix
