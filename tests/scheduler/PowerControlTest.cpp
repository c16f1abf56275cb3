#include <gtest/gtest.h>

#include <string>

#include "fakes/FakePower.h"
#include "scheduler/PowerControl.h"

namespace vornix {
namespace {

struct KindCase {
    const char* name;
    int kind;
    bool forced;
    bool nt;
    CloseCall call;
    std::uint32_t exitFlags;  // ExitWindows only
    bool suspend;             // SetPowerState only
    PowerAction action;
};
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(CloseKindTest, BuildsTheCallFromTheTable)
{
    const KindCase& c = GetParam();
    test::FakePowerBackend backend;
    backend.nt = c.nt;
    backend.result = 7;
    EXPECT_EQ(CloseSystem(backend, c.kind, c.forced), 7);

    ASSERT_EQ(backend.privilegeAsked.size(), 1u);
    EXPECT_EQ(backend.privilegeAsked[0], c.action);
    ASSERT_EQ(backend.performed.size(), 1u);
    const CloseRequest& r = backend.performed[0];
    ASSERT_NE(r.info, nullptr);
    EXPECT_EQ(r.info->kind, c.kind);
    EXPECT_EQ(r.info->call, c.call);
    EXPECT_EQ(r.info->action, c.action);
    EXPECT_EQ(r.forced, c.forced);
    if (c.call == CloseCall::ExitWindows) {
        EXPECT_EQ(r.exitFlags, c.exitFlags);
    } else {
        EXPECT_EQ(r.suspend, c.suspend);
        EXPECT_EQ(r.force, c.forced);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloseKindTest,
    testing::Values(
        KindCase{"PowerOffNt", 1, false, true, CloseCall::ExitWindows, 0x8, false, PowerAction::PowerOff},
        KindCase{"PowerOffNtForced", 1, true, true, CloseCall::ExitWindows, 0xC, false, PowerAction::PowerOff},
        KindCase{"ShutdownOther", 1, false, false, CloseCall::ExitWindows, 0x1, false, PowerAction::PowerOff},
        KindCase{"ShutdownOtherForced", 1, true, false, CloseCall::ExitWindows, 0x5, false, PowerAction::PowerOff},
        KindCase{"Reboot", 2, false, true, CloseCall::ExitWindows, 0x2, false, PowerAction::Reboot},
        KindCase{"RebootForced", 2, true, false, CloseCall::ExitWindows, 0x6, false, PowerAction::Reboot},
        KindCase{"LogOff", 3, false, true, CloseCall::ExitWindows, 0x0, false, PowerAction::EndSession},
        KindCase{"LogOffForced", 3, true, true, CloseCall::ExitWindows, 0x4, false, PowerAction::EndSession},
        KindCase{"Suspend", 4, false, true, CloseCall::SetPowerState, 0, true, PowerAction::Suspend},
        KindCase{"SuspendForced", 4, true, true, CloseCall::SetPowerState, 0, true, PowerAction::Suspend},
        KindCase{"Hibernate", 5, false, true, CloseCall::SetPowerState, 0, false, PowerAction::Hibernate},
        KindCase{"HibernateForced", 5, true, false, CloseCall::SetPowerState, 0, false, PowerAction::Hibernate}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    int kind;
    bool privilege;
    std::size_t privilegeAsked;
};
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, DoesNothingAndReturnsZero)
{
    const RefusedCase& c = GetParam();
    test::FakePowerBackend backend;
    backend.privilege = c.privilege;
    EXPECT_EQ(CloseSystem(backend, c.kind, true), 0);
    EXPECT_TRUE(backend.performed.empty());
    EXPECT_EQ(backend.privilegeAsked.size(), c.privilegeAsked);
}
INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest,
                         testing::Values(RefusedCase{"KindZero", 0, true, 0}, RefusedCase{"KindSix", 6, true, 0},
                                         RefusedCase{"NegativeKind", -1, true, 0},
                                         RefusedCase{"NoPrivilegePowerOff", 1, false, 1},
                                         RefusedCase{"NoPrivilegeLogOff", 3, false, 1},
                                         RefusedCase{"NoPrivilegeSuspend", 4, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CloseKindTable, NamesFollowTheKinds)
{
    const char* names[] = {"关机", "重启", "注销", "休眠", "冬眠"};
    for (int kind = 1; kind <= kCloseKindCount; ++kind) {
        ASSERT_NE(FindCloseKind(kind), nullptr);
        EXPECT_EQ(FindCloseKind(kind), &CloseKindTable()[kind - 1]);
        EXPECT_STREQ(FindCloseKind(kind)->name, names[kind - 1]);
    }
}

}  // namespace
}  // namespace vornix
