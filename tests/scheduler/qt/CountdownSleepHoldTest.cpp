// A close-system countdown holds logind's idle-sleep inhibitor, here
// python-dbusmock's logind on a private bus, and lets go of it when answered
// (the mock drops an inhibitor once its descriptor is closed).
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <string>

#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ManualMessageBoxes.h"
#include "fakes/qt/LogindInhibitors.h"
#include "platform/qt/LogindSleepInhibitor.h"
#include "platform/qt/PrivateSessionBus.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/ActionTestSupport.h"

namespace vornix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

using test::LogindInhibitors;

// Polls the mock's inhibitor list every 20 ms until it equals expected, spinning the Qt event loop
// through QTest::qWait. Returns false after 5 s, since the mock may notice a closed descriptor
// only after runner.WaitAll() has returned.
bool WaitForInhibitors(QDBusConnection& bus, const QStringList& expected)
{
    QElapsedTimer waited;
    waited.start();
    while (LogindInhibitors(bus) != expected) {
        if (waited.elapsed() > 5000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

struct AnswerCase {
    const char* name;
    BoxAnswer answer;
    // Expected number of power calls: one after Yes, none after No.
    std::size_t closes;
};
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountdownSleepHoldTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(CountdownSleepHoldTest, HeldUntilAnswered)
{
    QString why;
    auto bus = test::PrivateSessionBus::Start(QStringLiteral("vornix-countdown-hold"), &why);
    // Skips rather than fails when a private bus or the logind mock cannot be started.
    if (!bus)
        GTEST_SKIP() << why.toStdString();
    if (!bus->StartTemplate(kService, QStringLiteral("logind")))
        GTEST_SKIP() << "the logind mock did not come up (python3-dbusmock missing?)";

    // The flag is not local to this test, so each case resets it before the runner starts.
    shutdownAnswered = false;
    test::FakeSound sound;
    test::FakeShell shell;
    test::ManualMessageBoxes boxes;
    test::FakePower power;
    test::RecordingStatus status;
    test::GatedClock clock;
    LogindSleepInhibitor inhibitor(bus->connection());
    ActionRunner runner(ActionServices{sound, shell, boxes, power, status, clock, &inhibitor});
    TaskState s;
    s.close = CloseAction::PowerOff;
    runner.Launch(1, s);
    ASSERT_TRUE(boxes.WaitForCount(1));
    // While the box waits and the countdown sleeps, exactly one idle-sleep block inhibitor naming
    // the pending 【关机】 action must be held.
    ASSERT_TRUE(clock.WaitForSleepers(1));  // counting down
    EXPECT_EQ(LogindInhibitors(bus->connection()),
              QStringList{QStringLiteral("sleep:idle|Vornix时间|等待确认【关机】动作|block")});

    boxes.Answer(0, GetParam().answer);
    ASSERT_TRUE(test::WaitForAnswered());
    // Releasing the gated clock ends the countdown at once, so WaitAll does not wait out real
    // seconds.
    clock.Release();
    runner.WaitAll();
    // After the answer the inhibitor must be gone whatever the answer was; only the power call
    // count differs.
    EXPECT_TRUE(WaitForInhibitors(bus->connection(), {}))
        << LogindInhibitors(bus->connection()).join(' ').toStdString();
    EXPECT_EQ(power.Calls().size(), GetParam().closes);
}
INSTANTIATE_TEST_SUITE_P(Answers, CountdownSleepHoldTest,
                         testing::Values(AnswerCase{"Yes", BoxAnswer::Yes, 1}, AnswerCase{"No", BoxAnswer::No, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
