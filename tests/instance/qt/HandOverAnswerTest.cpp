/*
 * Checks AnswerHandOver, which answers a later start on behalf of a running window, starting from
 * a hidden or a minimised window. A request with no arguments, or with plain arguments other than
 * the lone minimise-start argument, shows and restores the window. The lone minimise-start
 * argument leaves the window as it was, and an unknown option changes nothing and returns
 * kExitUsage with the usage text in err.
 */
#include <gtest/gtest.h>

#include "app/qt/AppHarness.h"
#include "instance/qt/HandOverAnswer.h"
#include "instance/qt/Invocation.h"

namespace vornix {
namespace {

struct AnswerCase {
    const char* name;
    bool startHidden;      // else shown and minimised
    std::vector<std::string> arguments;
    bool shownAfter;
    int exitCode;
};

class HandOverAnswerCases : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HandOverAnswerCases, WindowAfterALaterStart)
{
    const AnswerCase& c = GetParam();
    test::AppHarness h;
    ASSERT_TRUE(h.Start());
    QWidget* w = h.Window();
    if (c.startHidden) {
        w->hide();
    } else {
        w->showMinimized();
    }
    const CommandOutcome reply = AnswerHandOver(w, {"/", c.arguments});
    EXPECT_EQ(reply.exitCode, c.exitCode);
    // Usage text must appear in err exactly when the exit code is kExitUsage.
    EXPECT_EQ(reply.exitCode == kExitUsage, reply.err.find("用法") != std::string::npos) << reply.err;
    if (c.shownAfter) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isMinimized());
    } else {
        // Left unchanged: a hidden window stays hidden, and a minimised one stays visible and
        // minimised.
        EXPECT_EQ(w->isVisible(), !c.startHidden);
        EXPECT_EQ(w->isMinimized(), !c.startHidden);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverAnswerCases,
    ::testing::Values(AnswerCase{"PlainStartShowsHidden", true, {}, true, 0},
                      AnswerCase{"PlainStartRestoresMinimised", false, {}, true, 0},
                      AnswerCase{"MinimisedStartLeavesHidden", true, {"最小化"}, false, 0},
                      AnswerCase{"MinimisedStartLeavesMinimised", false, {"最小化"}, false, 0},
                      AnswerCase{"OtherArgumentsShow", true, {"最小化", "x"}, true, 0},
                      AnswerCase{"UnknownOptionChangesNothing", true, {"--bogus"}, false, kExitUsage}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
