/*
 * Runs DesktopNotifications against a notification server template started on a private session
 * bus. A worker thread blocks in AskReminder while the test thread inspects the recorded Notify
 * call and emits the server's signals. The tests pin down the Notify arguments and which signal or
 * action gives which snooze length. They also cover what happens when the server ends or is
 * replaced mid-reminder, and when the ScriptedMessageBoxes fake must show the reminder instead.
 * Where the worker can stay blocked, Shutdown runs before join so that a failed assertion cannot
 * hang the test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <thread>

#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/qt/SpinUntil.h"
#include "platform/qt/DesktopNotifications.h"
#include "platform/qt/PrivateSessionBus.h"

namespace vornix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

using test::SpinUntil;

// The text uses \r\n and the notes contain markup characters, so the tests can check line endings
// and escaping. With these values the snooze button is expected to offer 10 minutes.
ReminderRequest Reminder()
{
    BoxRequest box;
    box.caption = "时间到了";
    box.text = "喝水\r\n两杯";
    box.icon = BoxIcon::Exclamation;
    box.topmost = true;
    return ReminderRequest{box, "备注 <b>粗</b> & 细", {10, 5, 30}};
}

// How the server ends the notification, and what the reminder counts as.
struct EndCase {
    const char* name;
    const char* signal;  // "ActionInvoked" or "NotificationClosed"
    QVariant argument;   // the action key or the closing reason
    int minutes;
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

// A notification server with actions on a bus of the test's own.
template <typename Case>
class WithServer : public ::testing::TestWithParam<Case> {
protected:
    // Skips rather than fails when no private bus can be started. The server advertises actions,
    // so DesktopNotifications is expected to use it instead of the box.
    void SetUp() override
    {
        QString why;
        bus_ = test::PrivateSessionBus::Start(QStringLiteral("vornix-notifications"), &why);
        if (!bus_)
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(bus_->StartSessionTemplate(
            kService, QStringLiteral("notification_daemon"),
            QStringLiteral(R"({"capabilities": "body body-markup actions persistence"})")));
    }

    std::unique_ptr<test::PrivateSessionBus> bus_;
};

class NotificationEnd : public WithServer<EndCase> {};

TEST_P(NotificationEnd, OneNotifyWithBothActionsThenTheAnswer)
{
    const EndCase& c = GetParam();
    test::ScriptedMessageBoxes boxes;
    DesktopNotifications notifications(boxes, bus_->connection());
    notifications.SetEnabled(true);
    std::atomic<int> minutes{-1};
    std::thread worker([&] { minutes = notifications.AskReminder(Reminder()); });
    // Join's destructor runs on every way out of the test, including a failed ASSERT. It calls
    // Shutdown first, so AskReminder returns and join cannot hang.
    struct Join {
        DesktopNotifications& n;
        std::thread& t;
        ~Join()
        {
            n.Shutdown();
            t.join();
        }
    } join{notifications, worker};

    QList<QVariantList> calls;
    ASSERT_TRUE(SpinUntil([&] {
        calls = bus_->CallArguments(kService, kPath, QStringLiteral("Notify"));
        return !calls.isEmpty();
    }));
    ASSERT_EQ(calls.size(), 1);
    const QVariantList& a = calls[0];
    // Notify's eight arguments are app name, replaced id, icon, summary, body, actions, hints and
    // timeout. A replaced id of 0 asks for a new notification.
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Vornix时间"));
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), QStringLiteral("com.example.vornix.time"));
    // The box's \r\n line break reaches the server as a plain \n.
    EXPECT_EQ(a[3].toString(), QStringLiteral("喝水\n两杯"));
    // The server reads markup: the notes stay plain text.
    EXPECT_EQ(a[4].toString(), QStringLiteral("备注 &lt;b&gt;粗&lt;/b&gt; &amp; 细"));
    // 知道了 as a button too: servers that show no default action still offer it.
    EXPECT_EQ(a[5].toStringList(),
              (QStringList{QStringLiteral("snooze"), QStringLiteral("稍后提醒 10 分钟"), QStringLiteral("done"),
                           QStringLiteral("知道了"), QStringLiteral("default"), QStringLiteral("知道了")}));
    // The hints arrive as a D-Bus dictionary inside a QDBusArgument and must be unpacked with
    // qdbus_cast. Urgency must travel as a byte, not an int.
    const QVariantMap hints = qdbus_cast<QVariantMap>(a[6].value<QDBusArgument>());
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).userType(), QMetaType::UChar);
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.example.vornix.time"));
    EXPECT_TRUE(hints.value(QStringLiteral("resident")).toBool());
    // The worker must still be blocked, since AskReminder only returns once the server signals an
    // answer.
    EXPECT_EQ(minutes, -1) << "waits for the server";
    EXPECT_TRUE(boxes.Asked().empty()) << "no box beside the notification";

    // The signature follows the argument's type: ActionInvoked carries a string key ("us") and
    // NotificationClosed a uint reason ("uu"). Id 1 is the reminder's notification, the first on
    // this fresh server.
    const QDBusMessage emitted =
        bus_->EmitSignal(kService, kPath, kService, QString::fromUtf8(c.signal),
                         c.argument.userType() == QMetaType::QString ? QStringLiteral("us") : QStringLiteral("uu"),
                         {QVariant::fromValue(uint(1)), c.argument});
    ASSERT_NE(emitted.type(), QDBusMessage::ErrorMessage) << emitted.errorMessage().toStdString();
    ASSERT_TRUE(SpinUntil([&] { return minutes != -1; }));
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_TRUE(boxes.Asked().empty());
}

// Only the snooze action gives a nonzero length. Any other key, an expiry (reason 1) or a
// dismissal (reason 2) counts as done.
INSTANTIATE_TEST_SUITE_P(
    Ends, NotificationEnd,
    ::testing::Values(EndCase{"SnoozeTakesTheLengthUsedLast", "ActionInvoked", QStringLiteral("snooze"), 10},
                      EndCase{"KnownIsDone", "ActionInvoked", QStringLiteral("done"), 0},
                      EndCase{"DefaultIsDone", "ActionInvoked", QStringLiteral("default"), 0},
                      EndCase{"UnknownKeyIsDone", "ActionInvoked", QStringLiteral("whatever"), 0},
                      EndCase{"ExpiredCountsAsShown", "NotificationClosed", QVariant::fromValue(uint(1)), 0},
                      EndCase{"DismissedIsDone", "NotificationClosed", QVariant::fromValue(uint(2)), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The server ends, or another takes its name over, while a reminder is shown:
// the old server's numbers mean nothing now. The new server shows it again,
// or the box does when there is none.
struct RestartCase {
    const char* name;
    bool replaced;  // a new server takes the name at once; else the old one just ends
};
void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotificationServerRestart : public WithServer<RestartCase> {};

TEST_P(NotificationServerRestart, ShownAgainAndOldNumbersForgotten)
{
    const bool replaced = GetParam().replaced;
    test::ScriptedMessageBoxes boxes;
    // A 30-minute answer from the box tells a fallback apart from the notification's 10-minute
    // snooze.
    boxes.QueueSnooze(30);
    DesktopNotifications notifications(boxes, bus_->connection());
    notifications.SetEnabled(true);
    // Another program's notification is number 1 on the first server.
    QDBusMessage other = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    other << QStringLiteral("别的程序") << uint(0) << QString() << QStringLiteral("别的") << QString()
          << QStringList() << QVariantMap() << int(-1);
    ASSERT_EQ(bus_->connection().call(other).type(), QDBusMessage::ReplyMessage);

    std::atomic<int> minutes{-1};
    std::thread worker([&] { minutes = notifications.AskReminder(Reminder()); });
    struct Join {
        DesktopNotifications& n;
        std::thread& t;
        ~Join()
        {
            n.Shutdown();
            t.join();
        }
    } join{notifications, worker};
    // Waits for two Notify calls: the other program's, then the reminder's at index 1.
    ASSERT_TRUE(SpinUntil([&] { return bus_->CallArguments(kService, kPath, QStringLiteral("Notify")).size() == 2; }));
    const QVariantList first = bus_->CallArguments(kService, kPath, QStringLiteral("Notify"))[1];

    if (!replaced) {
        // With the server gone and none to take its place, the reminder falls back to the box,
        // which answers 30 and receives the original \r\n text.
        bus_->StopMocks();
        ASSERT_TRUE(SpinUntil([&] { return minutes != -1; }));
        EXPECT_EQ(minutes, 30) << "answered in the box";
        ASSERT_EQ(boxes.Reminders().size(), 1u);
        EXPECT_EQ(boxes.Reminders()[0].box.text, "喝水\r\n两杯");
        return;
    }
    // The new server has recorded no earlier calls, so the single Notify it sees must be the
    // reminder shown again with the same summary and actions.
    ASSERT_TRUE(bus_->StartSessionTemplate(kService, QStringLiteral("notification_daemon"),
                                           QStringLiteral(R"({"capabilities": "body actions"})")));
    QList<QVariantList> again;
    ASSERT_TRUE(SpinUntil([&] {
        again = bus_->CallArguments(kService, kPath, QStringLiteral("Notify"));
        return !again.isEmpty();
    }));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0][3], first[3]);
    EXPECT_EQ(again[0][5], first[5]);
    // Number 2 was ours on the old server; on the new one it is someone else's.
    bus_->EmitSignal(kService, kPath, kService, QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                     {QVariant::fromValue(uint(2)), QVariant::fromValue(uint(2))});
    // Waits 300 ms on a condition that is never true, giving the worker time to react wrongly to
    // the close for the old id 2.
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(minutes, -1) << "still shown";
    // Id 1 is the reminder's number on the new server, so this snooze ends it with 10 minutes.
    bus_->EmitSignal(kService, kPath, kService, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                     {QVariant::fromValue(uint(1)), QStringLiteral("snooze")});
    ASSERT_TRUE(SpinUntil([&] { return minutes != -1; }));
    EXPECT_EQ(minutes, 10);
    EXPECT_TRUE(boxes.Asked().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, NotificationServerRestart,
                         ::testing::Values(RestartCase{"ReplacedByAnother", true},
                                           RestartCase{"GoneForGood", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a notification could not carry the reminder, the box shows it.
struct FallbackCase {
    const char* name;
    const char* capabilities;  // nullptr: no server on the bus
};
void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotificationFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(NotificationFallback, TheBoxShowsTheReminder)
{
    QString why;
    auto bus = test::PrivateSessionBus::Start(QStringLiteral("vornix-notifications-fallback"), &why);
    if (!bus)
        GTEST_SKIP() << why.toStdString();
    if (GetParam().capabilities) {
        ASSERT_TRUE(bus->StartSessionTemplate(
            kService, QStringLiteral("notification_daemon"),
            QStringLiteral(R"({"capabilities": "%1"})").arg(QString::fromUtf8(GetParam().capabilities))));
    }
    test::ScriptedMessageBoxes boxes;
    boxes.QueueSnooze(30);
    DesktopNotifications notifications(boxes, bus->connection());
    notifications.SetEnabled(true);
    std::atomic<int> minutes{-1};
    std::thread worker([&] { minutes = notifications.AskReminder(Reminder()); });
    // The worker ends through the box alone. Shutdown is needed only if no answer comes within
    // SpinUntil's wait, so that join cannot hang.
    const bool answered = SpinUntil([&] { return minutes != -1; });
    if (!answered)
        notifications.Shutdown();
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(minutes, 30);
    ASSERT_EQ(boxes.Reminders().size(), 1u);
    EXPECT_EQ(boxes.Reminders()[0].box.text, "喝水\r\n两杯");
    if (GetParam().capabilities) {
        // With a server lacking the actions capability, no Notify is sent at all.
        EXPECT_TRUE(bus->CallArguments(kService, kPath, QStringLiteral("Notify")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, NotificationFallback,
                         ::testing::Values(FallbackCase{"NoServer", nullptr},
                                           FallbackCase{"NoActions", "body body-markup persistence"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopNotifications, OffMeansTheBox)
{
    test::ScriptedMessageBoxes boxes;
    boxes.QueueSnooze(5);
    // SetEnabled is never called, so AskReminder returns the box's queued 5 without waiting, and
    // join needs no Shutdown.
    DesktopNotifications notifications(boxes, QDBusConnection(QStringLiteral("nowhere")));
    int minutes = -1;
    std::thread worker([&] { minutes = notifications.AskReminder(Reminder()); });
    worker.join();
    EXPECT_EQ(minutes, 5);
    EXPECT_EQ(boxes.Reminders().size(), 1u);
}

}  // namespace
}  // namespace vornix
