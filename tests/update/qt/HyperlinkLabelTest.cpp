// A link caption works without a mouse: Tab reaches it, Space or Enter
// follows it as a click does.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "update/qt/HyperlinkLabel.h"

namespace vornix {
namespace {

// One row of the table: the key to press, the number of activated signals it must produce, and the
// name that labels the generated test.
struct KeyCase {
    const char* name;
    Qt::Key key;
    int activations;
};
// gtest calls this to print a failing case by its name rather than as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class HyperlinkKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HyperlinkKeys, KeyFollowsTheLinkAsAClickDoes)
{
    HyperlinkLabel link;
    link.setText(QStringLiteral("软件发布页"));
    link.SetTarget(QStringLiteral("https://vornix.example.com/"));
    EXPECT_TRUE(link.focusPolicy() & Qt::TabFocus);
    QSignalSpy spy(&link, &HyperlinkLabel::activated);
    QTest::keyClick(&link, GetParam().key);
    // Space, Return and keypad Enter must each give exactly one signal, and the letter A none.
    ASSERT_EQ(spy.count(), GetParam().activations);
    if (spy.count() > 0) {
        // The signal carries the address given to SetTarget, not the caption text.
        EXPECT_EQ(spy.front().front().toString(), "https://vornix.example.com/");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, HyperlinkKeys,
                         ::testing::Values(KeyCase{"Space", Qt::Key_Space, 1}, KeyCase{"Return", Qt::Key_Return, 1},
                                           KeyCase{"Enter", Qt::Key_Enter, 1}, KeyCase{"LetterA", Qt::Key_A, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
