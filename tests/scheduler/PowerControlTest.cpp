/*
 * Checks CloseSystem against a FakePowerBackend. For each close kind in the table, it must ask the
 * backend for the privilege of the matching PowerAction exactly once. It must then perform one
 * request that points at that table entry and carries the forced flag, and return the backend's
 * result. Kinds outside the table, and kinds whose privilege is refused, must perform nothing and
 * return 0. The last test ties kind numbers 1 to kCloseKindCount to the table's order and names.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes/FakePower.h"
#include "scheduler/PowerControl.h"

namespace vornix {
namespace {

struct KindCase {
    const char* name;
    CloseAction kind;
    bool forced;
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
    // A non-zero result, so the test shows that CloseSystem hands back the backend's value rather
    // than a constant.
    backend.result = 7;
    EXPECT_EQ(CloseSystem(backend, c.kind, c.forced), 7);

    ASSERT_EQ(backend.privilegeAsked.size(), 1u);
    EXPECT_EQ(backend.privilegeAsked[0], c.action);
    ASSERT_EQ(backend.performed.size(), 1u);
    // The request's info must point into the table, and its kind and action must match the case.
    const CloseRequest& r = backend.performed[0];
    ASSERT_NE(r.info, nullptr);
    EXPECT_EQ(r.info->kind, c.kind);
    EXPECT_EQ(r.info->action, c.action);
    EXPECT_EQ(r.forced, c.forced);
}

// Both LogOff cases map to PowerAction::EndSession. Each other kind maps to the PowerAction of the
// same name, both with and without forcing.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseKindTest,
    testing::Values(
        KindCase{"PowerOffNt", CloseAction::PowerOff, false, PowerAction::PowerOff},
        KindCase{"PowerOffNtForced", CloseAction::PowerOff, true, PowerAction::PowerOff},
        KindCase{"ShutdownOther", CloseAction::PowerOff, false, PowerAction::PowerOff},
        KindCase{"ShutdownOtherForced", CloseAction::PowerOff, true, PowerAction::PowerOff},
        KindCase{"Reboot", CloseAction::Reboot, false, PowerAction::Reboot},
        KindCase{"RebootForced", CloseAction::Reboot, true, PowerAction::Reboot},
        KindCase{"LogOff", CloseAction::LogOff, false, PowerAction::EndSession},
        KindCase{"LogOffForced", CloseAction::LogOff, true, PowerAction::EndSession},
        KindCase{"Suspend", CloseAction::Suspend, false, PowerAction::Suspend},
        KindCase{"SuspendForced", CloseAction::Suspend, true, PowerAction::Suspend},
        KindCase{"Hibernate", CloseAction::Hibernate, false, PowerAction::Hibernate},
        KindCase{"HibernateForced", CloseAction::Hibernate, true, PowerAction::Hibernate}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    CloseAction kind;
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
    // Forcing is requested every time, so 0 must come back even with forced set.
    EXPECT_EQ(CloseSystem(backend, c.kind, true), 0);
    EXPECT_TRUE(backend.performed.empty());
    // Kinds outside the table return before asking for any privilege. A kind in the table asks
    // once and then stops when the privilege is refused.
    EXPECT_EQ(backend.privilegeAsked.size(), c.privilegeAsked);
}
INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest,
                         testing::Values(RefusedCase{"KindZero", CloseAction::None, true, 0},
                                         RefusedCase{"KindSix", CloseAction::MonitorOff, true, 0},
                                         RefusedCase{"NegativeKind", static_cast<CloseAction>(-1), true, 0},
                                         RefusedCase{"NoPrivilegePowerOff", CloseAction::PowerOff, false, 1},
                                         RefusedCase{"NoPrivilegeLogOff", CloseAction::LogOff, false, 1},
                                         RefusedCase{"NoPrivilegeSuspend", CloseAction::Suspend, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CloseKindTable, NamesFollowTheKinds)
{
    const char* names[] = {"关机", "重启", "注销", "休眠", "冬眠"};
    // Kind number n maps to table entry n - 1. CloseKindNumber inverts CloseActionOfKind, and the
    // names follow the table's order.
    for (int number = 1; number <= kCloseKindCount; ++number) {
        const CloseAction kind = CloseActionOfKind(number);
        ASSERT_NE(FindCloseKind(kind), nullptr);
        EXPECT_EQ(FindCloseKind(kind), &CloseKindTable()[number - 1]);
        EXPECT_EQ(CloseKindNumber(kind), number);
        EXPECT_STREQ(FindCloseKind(kind)->name, names[number - 1]);
    }
}

}  // namespace
}  // namespace vornix
