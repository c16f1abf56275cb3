/*
 * Runs reminders through DesktopNotifications on a private D-Bus session bus, where a notification
 * daemon template records Notify calls and the test emits the server's signals. SetUp starts the
 * bus and skips the test when that fails. StartWithTask plugs the notifier in as the harness's
 * boxes before Start, so it must run before Fire. Fire moves the fake clock three seconds, one
 * Tick each, making the 3-second count-down due. Notify arguments are read by position: 3 is the
 * summary, 4 the body and 5 the actions as key/label pairs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QElapsedTimer>

#include <functional>

#include "app/qt/AppHarness.h"
#include "fakes/qt/SpinUntil.h"
#include "platform/qt/DesktopNotifications.h"
#include "platform/qt/PrivateSessionBus.h"

namespace vornix::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

class NotificationReminder : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        bus_ = PrivateSessionBus::Start(QStringLiteral("vornix-notification-reminder"), &why);
        if (!bus_)
            GTEST_SKIP() << why.toStdString();
    }
    // The harness keeps a plain pointer to the notifier in boxesInUse, so the notifier is shut
    // down first and destroyed only after the harness has stopped.
    void TearDown() override
    {
        if (notifications_)
            notifications_->Shutdown();
        h_.Stop();
        notifications_.reset();
    }

    void StartWithTask()
    {
        // h_.boxes is handed to the notifier, and the box appears there when no server answers, as
        // WithoutAServerTheBoxAppears checks.
        notifications_ = std::make_unique<DesktopNotifications>(h_.boxes, bus_->connection());
        notifications_->SetEnabled(true);
        h_.boxesInUse = notifications_.get();
        h_.Seed({MakeTask(true, false, false, "倒计时 3 (3 秒)", "喝水", "一杯")});
        ASSERT_TRUE(h_.Start());
    }
    void Fire()
    {
        for (int i = 0; i < 3; ++i) {
            h_.clock.AdvanceSeconds(1);
            h_.Window()->Tick();
        }
    }
    QList<QVariantList> Notified() { return bus_->CallArguments(kService, kPath, QStringLiteral("Notify")); }

    std::unique_ptr<PrivateSessionBus> bus_;
    AppHarness h_;
    std::unique_ptr<DesktopNotifications> notifications_;
};

TEST_F(NotificationReminder, SnoozedFromTheNotificationComesBackAfterTheSnooze)
{
    // The daemon is started with body and actions capabilities; the action list checked below
    // includes a snooze key.
    ASSERT_TRUE(bus_->StartSessionTemplate(kService, QStringLiteral("notification_daemon"),
                                           QStringLiteral(R"({"capabilities": "body actions"})")));
    StartWithTask();
    Fire();
    ASSERT_TRUE(SpinUntil([&] { return Notified().size() == 1; }));
    const QVariantList first = Notified()[0];
    EXPECT_EQ(first[3].toString(), QStringLiteral("喝水"));
    EXPECT_EQ(first[4].toString(), QStringLiteral("一杯"));
    EXPECT_EQ(first[5].toStringList(),
              (QStringList{QStringLiteral("snooze"), QStringLiteral("稍后提醒 5 分钟"), QStringLiteral("done"),
                           QStringLiteral("知道了"), QStringLiteral("default"), QStringLiteral("知道了")}));

    // Invoking snooze on notification id 1 must put one entry in the snooze queue.
    bus_->EmitSignal(kService, kPath, kService, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                     {QVariant::fromValue(uint(1)), QStringLiteral("snooze")});
    ASSERT_TRUE(SpinUntil([&] { return h_.app->Snoozes().EarliestDue().has_value(); }));
    h_.app->WaitForActions();
    // The due time 08:05:03 is the firing time 08:00:03 plus the five-minute snooze.
    EXPECT_DOUBLE_EQ(*h_.app->Snoozes().EarliestDue(), DateValueOf(2024, 1, 1, 8, 5, 3));

    // One second before the snooze is due nothing new may be sent; the always-false spin is a
    // fixed 300 ms wait.
    h_.clock.AdvanceSeconds(5 * 60 - 1);
    h_.app->CheckSnoozes();
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(Notified().size(), 1) << "a second early";
    h_.clock.AdvanceSeconds(1);
    h_.app->CheckSnoozes();
    ASSERT_TRUE(SpinUntil([&] { return Notified().size() == 2; }));
    EXPECT_EQ(Notified()[1][3].toString(), QStringLiteral("喝水"));

    // The server lets it expire: shown, done.
    bus_->EmitSignal(kService, kPath, kService, QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                     {QVariant::fromValue(uint(2)), QVariant::fromValue(uint(1))});
    // Once the close signal is handled, nothing waits any more, the snooze queue is empty, and an
    // hour later no third notification follows.
    ASSERT_TRUE(SpinUntil([&] { return notifications_->Waiting() == 0; }));
    h_.app->WaitForActions();
    EXPECT_FALSE(h_.app->Snoozes().EarliestDue());
    h_.clock.AdvanceSeconds(3600);
    h_.app->CheckSnoozes();
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(Notified().size(), 2);
    EXPECT_TRUE(h_.boxes.Asked().empty()) << "no box beside the notifications";
}

// A reminder the catch-up fires after a gap says in the notification when it was due.
TEST_F(NotificationReminder, CaughtUpSaysWhenItWasDue)
{
    ASSERT_TRUE(bus_->StartSessionTemplate(kService, QStringLiteral("notification_daemon"),
                                           QStringLiteral(R"({"capabilities": "body actions"})")));
    notifications_ = std::make_unique<DesktopNotifications>(h_.boxes, bus_->connection());
    notifications_->SetEnabled(true);
    h_.boxesInUse = notifications_.get();
    h_.Seed({MakeTask(true, true, false, "每天 08:00:30", "喝水", "一杯")});
    ASSERT_TRUE(h_.Start());
    h_.Window()->Tick();
    h_.clock.SleepSeconds(5 * 60);
    h_.Window()->Tick();
    ASSERT_TRUE(SpinUntil([&] { return Notified().size() == 1; }));
    EXPECT_EQ(Notified()[0][3].toString(), QStringLiteral("喝水\n应于 08:00:30"));
    EXPECT_EQ(Notified()[0][4].toString(), QStringLiteral("一杯"));
    EXPECT_TRUE(h_.boxes.Asked().empty());
}

TEST_F(NotificationReminder, WithoutAServerTheBoxAppears)
{
    // No daemon template is started here, so the reminder falls back to a box with the caption
    // 时间到了.
    StartWithTask();
    Fire();
    ASSERT_TRUE(SpinUntil([&] { return h_.boxes.Reminders().size() == 1; }));
    h_.app->WaitForActions();
    EXPECT_EQ(h_.boxes.Reminders()[0].box.text, "喝水");
    EXPECT_EQ(h_.boxes.Reminders()[0].box.caption, "时间到了");
}

}  // namespace
}  // namespace vornix::test
