// Waking up and idle-sleep holds against python-dbusmock's logind on a
// private bus of the test's own; the real system bus is never touched.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <time.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "fakes/qt/LogindInhibitors.h"
#include "platform/qt/LogindSleepInhibitor.h"
#include "platform/qt/PrivateSessionBus.h"
#include "platform/qt/WakeWatcher.h"

namespace vornix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

std::unique_ptr<test::PrivateSessionBus> logindBus;
QString logindWhy;

class LogindBusTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        logindBus = test::PrivateSessionBus::Start(QStringLiteral("vornix-wake-logind"), &logindWhy);
        if (logindBus && !logindBus->StartTemplate(kService, QStringLiteral("logind"))) {
            logindWhy = QStringLiteral("the logind mock did not come up (python3-dbusmock missing?)");
            logindBus.reset();
        }
    }
    static void TearDownTestSuite() { logindBus.reset(); }
    void SetUp() override
    {
        if (!logindBus)
            GTEST_SKIP() << logindWhy.toStdString();
        bus_ = logindBus.get();
    }

    void EmitPrepareForSleep(bool starting)
    {
        const QDBusMessage reply =
            bus_->CallMock(kService, kManagerPath, QStringLiteral("EmitSignal"),
                           {kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                            QVariantList{QVariant(starting)}});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QStringList Inhibitors() { return test::LogindInhibitors(bus_->connection()); }
    // The mock drops an inhibitor once it sees its pipe closed, in its own loop.
    bool WaitForInhibitors(int n)
    {
        QElapsedTimer waited;
        waited.start();
        while (Inhibitors().size() != n) {
            if (waited.elapsed() > 5000)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    test::PrivateSessionBus* bus_ = nullptr;
};

struct SleepSignalCase {
    const char* name;
    std::vector<bool> starting;  // PrepareForSleep arguments, in order
    int wakes;
};
void PrintTo(const SleepSignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeSignalTest : public LogindBusTest, public testing::WithParamInterface<SleepSignalCase> {};

TEST_P(WakeSignalTest, OnlyTheEndOfASleepCounts)
{
    const SleepSignalCase& c = GetParam();
    WakeWatcher watcher(bus_->connection());
    watcher.Start();
    ASSERT_TRUE(watcher.WatchingSleep());
    QSignalSpy woke(&watcher, &WakeWatcher::wokeUp);
    for (bool starting : c.starting)
        EmitPrepareForSleep(starting);
    if (c.wakes > 0) {
        EXPECT_TRUE(woke.wait(5000));
    }
    // Long enough for a stray second signal to arrive.
    QTest::qWait(300);
    EXPECT_EQ(woke.count(), c.wakes);
}
INSTANTIATE_TEST_SUITE_P(Signals, WakeSignalTest,
                         testing::Values(SleepSignalCase{"WokeUp", {false}, 1},
                                         SleepSignalCase{"GoingToSleep", {true}, 0},
                                         SleepSignalCase{"SleptAndWoke", {true, false}, 1},
                                         SleepSignalCase{"TwoSleeps", {true, false, true, false}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogindBusTest, HoldIsListedUntilReleased)
{
    LogindSleepInhibitor inhibitor(bus_->connection());
    ASSERT_TRUE(WaitForInhibitors(0));
    auto first = inhibitor.Hold("等待确认【关机】动作");
    auto second = inhibitor.Hold("正在播放提醒声音");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(Inhibitors(), (QStringList{QStringLiteral("sleep:idle|Vornix时间|等待确认【关机】动作|block"),
                                         QStringLiteral("sleep:idle|Vornix时间|正在播放提醒声音|block")}));
    first->Release();
    ASSERT_TRUE(WaitForInhibitors(1));
    EXPECT_EQ(Inhibitors(), QStringList{QStringLiteral("sleep:idle|Vornix时间|正在播放提醒声音|block")});
    second.reset();  // the last owner going releases too
    EXPECT_TRUE(WaitForInhibitors(0));
    first->Release();  // a second release closes nothing of anyone else's
}

TEST(SleepInhibitorWithoutLogind, GivesNothingAndDoesNotWait)
{
    QString why;
    auto bus = test::PrivateSessionBus::Start(QStringLiteral("vornix-no-logind"), &why);
    if (!bus)
        GTEST_SKIP() << why.toStdString();
    LogindSleepInhibitor inhibitor(bus->connection());
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(inhibitor.Hold("x"), nullptr);
    EXPECT_EQ(inhibitor.Hold("x"), nullptr);
    EXPECT_LT(took.elapsed(), 5000);
}

// Setting the clock to what it already says still counts as a change for
// the kernel; needs CAP_SYS_TIME. It also resets the kernel's NTP state, so
// it runs only when asked for (VORNIX_TEST_SET_CLOCK=1), not on a shared
// machine by default.
TEST(WakeWatcherClock, SettingTheClockCountsAsWaking)
{
    if (qgetenv("VORNIX_TEST_SET_CLOCK") != "1")
        GTEST_SKIP() << "sets the system clock: run with VORNIX_TEST_SET_CLOCK=1";
    WakeWatcher watcher(QDBusConnection(QStringLiteral("vornix-not-connected")));
    watcher.Start();
    ASSERT_TRUE(watcher.WatchingClock());
    QSignalSpy woke(&watcher, &WakeWatcher::wokeUp);
    for (int round = 1; round <= 2; ++round) {  // the watch is set again after each change
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (::clock_settime(CLOCK_REALTIME, &now) != 0) {
            if (errno == EPERM)
                GTEST_SKIP() << "no CAP_SYS_TIME to set the clock";
            FAIL() << "clock_settime: " << errno;
        }
        ASSERT_TRUE(woke.wait(5000)) << "round " << round;
        EXPECT_EQ(woke.count(), round);
    }
}

}  // namespace
}  // namespace vornix
