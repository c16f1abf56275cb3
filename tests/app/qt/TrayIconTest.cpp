// The Qt tray icon's install rules: no picture, no icon; a repeated install
// changes only what it is given; texts are cut to their byte limits.
#include <QPixmap>
#include <gtest/gtest.h>

#include "app/QtTrayIcon.h"
#include "platform/TextCodec.h"

namespace vornix::test {
namespace {

QIcon Solid(Qt::GlobalColor colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

struct InstallStep {
    bool withIcon;
    Qt::GlobalColor colour;
    const char* tip;  // not a std::string: g++ 12 warns falsely on copying one out of the rows
};

struct InstallCase {
    const char* name;
    std::vector<InstallStep> steps;
    bool installed;
    std::string shownTip;
    Qt::GlobalColor shownColour;
};

class TrayInstallTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(TrayInstallTest, FollowsTheInstallRules)
{
    const InstallCase& c = GetParam();
    QtTrayIcon tray;
    int mouse = 0;
    for (const InstallStep& s : c.steps)
        tray.Install(s.withIcon ? Solid(s.colour) : QIcon(), s.tip, [&](TrayMouse) { ++mouse; });
    ASSERT_EQ(tray.Installed(), c.installed);
    if (!c.installed)
        return;
    EXPECT_EQ(tray.Icon()->toolTip(), QString::fromStdString(c.shownTip));
    const QImage shown = tray.Icon()->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(c.shownColour));
    EXPECT_TRUE(tray.Icon()->isVisible());
    tray.Remove();
    EXPECT_FALSE(tray.Installed());
}

// Past the tray's limit, with the cut falling before two Chinese characters.
const std::string kLongTip = std::string(126, 'a') + "中文";

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayInstallTest,
    ::testing::Values(
        InstallCase{"NoPictureNoIcon", {{false, Qt::red, "甲\r\n乙"}}, false, "", Qt::red},
        InstallCase{"FirstInstall", {{true, Qt::red, "甲\r\n乙"}}, true, "甲\n乙", Qt::red},
        InstallCase{"TipOnlyChangesTip", {{true, Qt::red, "甲"}, {false, Qt::blue, "丙"}}, true, "丙", Qt::red},
        InstallCase{"IconOnlyChangesIcon", {{true, Qt::red, "甲"}, {true, Qt::blue, ""}}, true, "甲", Qt::blue},
        InstallCase{"LongTipIsCut", {{true, Qt::red, kLongTip.c_str()}}, true, std::string(126, 'a'),
                    Qt::red}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
