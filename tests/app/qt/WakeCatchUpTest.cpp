// Waking up runs the tick at once: logind's PrepareForSleep(false) from
// python-dbusmock on a private bus reaches the program without a timer tick.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

#include "app/qt/AppHarness.h"
#include "platform/qt/PrivateSessionBus.h"
#include "platform/qt/WakeWatcher.h"

namespace vornix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");

TEST(WakeCatchUp, WakingFiresADueTaskWithoutATick)
{
    QString why;
    auto bus = test::PrivateSessionBus::Start(QStringLiteral("vornix-wake-app"), &why);
    if (!bus)
        GTEST_SKIP() << why.toStdString();
    if (!bus->StartTemplate(kService, QStringLiteral("logind")))
        GTEST_SKIP() << "the logind mock did not come up (python3-dbusmock missing?)";

    test::AppHarness h;
    h.Seed({test::MakeTask(true, true, false, "2024年1月1日 08:00:30", "醒来")});
    ASSERT_TRUE(h.Start());
    WakeWatcher watcher(bus->connection());
    watcher.Start();
    QObject::connect(&watcher, &WakeWatcher::wokeUp, h.app.get(), &Application::CatchUpNow);
    QSignalSpy woke(&watcher, &WakeWatcher::wokeUp);

    // The machine slept through the ticks; it is now the task's second.
    h.clock.Set(2024, 1, 1, 8, 0, 30);
    const QDBusMessage reply = bus->CallMock(
        kService, kManagerPath, QStringLiteral("EmitSignal"),
        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
         QVariantList{QVariant(false)}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(woke.wait(5000));
    ASSERT_TRUE(h.boxes.WaitForCount(1));
    EXPECT_EQ(h.boxes.Asked().front().text, "醒来");
}

}  // namespace
}  // namespace vornix
