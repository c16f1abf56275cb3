// Log-off through the desktop's session manager and monitor-off through the
// Wayland compositor, against mocks on a private session bus.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVariant>

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/CompositorMonitor.h"
#include "platform/qt/DesktopPower.h"
#include "platform/qt/SessionLogout.h"
#include "platform/qt/PrivateSessionBus.h"

namespace vornix {
namespace {

// Stands in for logind: records what reaches it.
class RecordingLogind final : public PowerBackend {
public:
    // The value EnableShutdownPrivilege reports; a test sets it false to play a process that
    // logind finds no session for.
    bool privilege = true;
    // Every request that reached this backend, oldest first. A test checks its size to tell
    // whether a log-off fell through to logind.
    std::vector<CloseRequest> performed;
    bool EnableShutdownPrivilege(PowerAction) override { return privilege; }
    // Always answers 1, which is also what the tests expect from DesktopPower::Perform when the
    // session manager took the request, so the result alone does not show which path ran.
    int Perform(const CloseRequest& request) override
    {
        performed.push_back(request);
        return 1;
    }
};

// A desktop service the mocks can pose as.
struct Service {
    const char* name;
    const char* path;
    const char* interface;
    // The one method the mock is given, with its D-Bus input signature. A null method means the
    // mock gets only the object and no method (see Mock).
    const char* method;
    const char* signature;
};

// The signature decides how the recorded call prints: "u" with the argument 1 gives "Logout(1)",
// and "iii" gives "logout(0,0,-1)".
const Service kGnome{"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
                     "u"};
const Service kKde{"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", ""};
const Service kOldKde{"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout", "iii"};
const Service kXfce{"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
                    "bb"};
// No method here: the Mutter test adds a PowerSaveMode property to this object instead.
const Service kMutter{"org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                      "org.gnome.Mutter.DisplayConfig", nullptr, nullptr};
const Service kKdeShortcuts{"org.kde.kglobalaccel", "/component/org_kde_powerdevil", "org.kde.kglobalaccel.Component",
                            "invokeShortcut", "s"};

// Latin-1 is enough because every Service string is ASCII.
QString Q(const char* s)
{
    return QString::fromLatin1(s);
}

// Shared by the whole suite and started once. When it is null, sessionWhy holds the reason each
// test prints as it skips.
std::unique_ptr<test::PrivateSessionBus> sessionBus;
QString sessionWhy;

class DesktopBusTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sessionBus = test::PrivateSessionBus::Start(QStringLiteral("vornix-desktop-session"), &sessionWhy);
    }
    static void TearDownTestSuite() { sessionBus.reset(); }
    void SetUp() override
    {
        // No dbus-daemon or python3-dbusmock on this machine, so every test in the suite is
        // skipped rather than failed.
        if (!sessionBus)
            GTEST_SKIP() << sessionWhy.toStdString();
        bus_ = sessionBus.get();
    }
    void TearDown() override
    {
        // bus_ stays null when SetUp skipped. Stopping the mocks frees their names, so one test's
        // mock cannot answer the next test.
        if (bus_)
            bus_->StopMocks();
    }

    // Starts a mock of `s` whose method answers with `code` (python; empty: returns nothing).
    void Mock(const Service& s, const QString& code = QString())
    {
        ASSERT_TRUE(bus_->StartMock(Q(s.name), Q(s.path), Q(s.interface))) << s.name << " mock did not come up";
        if (s.method) {
            // python-dbusmock's AddMethod takes the interface, the name, the input signature, an
            // output signature (empty here: no return value) and the Python body, where an empty
            // body returns nothing.
            const QDBusMessage reply = bus_->CallMock(Q(s.name), Q(s.path), QStringLiteral("AddMethod"),
                                                      {Q(s.interface), Q(s.method), Q(s.signature), QString(), code});
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
    }
    // Every recorded call of the service's method, as "method(arg,arg)", oldest first.
    QStringList Calls(const Service& s) { return bus_->Calls(Q(s.name), Q(s.path), Q(s.method)); }

    test::PrivateSessionBus* bus_ = nullptr;
};

// Request stores the address of these entries, so tests compare performed[0].info with &kLogOff to
// prove the same entry went through unchanged.
const CloseKindInfo kLogOff{CloseAction::LogOff, "注销", PowerAction::EndSession};
const CloseKindInfo kPowerOff{CloseAction::PowerOff, "关机", PowerAction::PowerOff};

CloseRequest Request(const CloseKindInfo& info, bool forced)
{
    CloseRequest r;
    r.info = &info;
    r.forced = forced;
    return r;
}

struct LogoutCase {
    const char* name;
    const Service* present;  // the session manager on the bus, or none
    bool refuses;            // it answers the request with an error
    bool forced;
    // Calls are joined with spaces, so "" means the session manager saw no call at all.
    const char* expectedCall;  // what the session manager saw; "" for nothing
    bool toLogind;             // the request went on to logind
};
void PrintTo(const LogoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogoutTest : public DesktopBusTest, public testing::WithParamInterface<LogoutCase> {};

TEST_P(LogoutTest, PlainLogOffAsksTheSessionManager)
{
    const LogoutCase& c = GetParam();
    // A refusing mock raises AccessDenied from its method body. The call therefore still reaches
    // the mock and is recorded, but it returns an error.
    if (c.present)
        Mock(*c.present, c.refuses ? QStringLiteral("raise dbus.exceptions.DBusException('no', "
                                                    "name='org.freedesktop.DBus.Error.AccessDenied')")
                                   : QString());
    RecordingLogind logind;
    SessionLogout session(bus_->connection());
    DesktopPower power(logind, session);

    EXPECT_EQ(power.Perform(Request(kLogOff, c.forced)), 1);
    if (c.present) {
        EXPECT_EQ(Calls(*c.present).join(' '), Q(c.expectedCall));
    }
    // ASSERT rather than EXPECT, so performed[0] is never read from an empty vector.
    ASSERT_EQ(logind.performed.size(), c.toLogind ? 1u : 0u);
    if (c.toLogind) {
        EXPECT_EQ(logind.performed[0].info, &kLogOff);
        EXPECT_EQ(logind.performed[0].forced, c.forced);
    }
}
// For example, RefusedGoesToLogind: the Xfce mock records "Logout(false,true)", raises an error,
// and logind then gets the request unforced. ForcedGoesToLogind skips the session manager
// entirely.
INSTANTIATE_TEST_SUITE_P(
    Desktops, LogoutTest,
    testing::Values(LogoutCase{"Gnome", &kGnome, false, false, "Logout(1)", false},
                    LogoutCase{"Kde", &kKde, false, false, "logout()", false},
                    LogoutCase{"KdeBefore525", &kOldKde, false, false, "logout(0,0,-1)", false},
                    LogoutCase{"Xfce", &kXfce, false, false, "Logout(false,true)", false},
                    LogoutCase{"ForcedGoesToLogind", &kGnome, false, true, "", true},
                    LogoutCase{"RefusedGoesToLogind", &kXfce, true, false, "Logout(false,true)", true},
                    LogoutCase{"NoSessionManager", nullptr, false, false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Power-off goes straight to logind even while a session manager is on the bus.
TEST_F(DesktopBusTest, OtherActionsNeverReachTheSessionManager)
{
    Mock(kGnome);
    RecordingLogind logind;
    SessionLogout session(bus_->connection());
    DesktopPower power(logind, session);
    EXPECT_EQ(power.Perform(Request(kPowerOff, false)), 1);
    EXPECT_TRUE(Calls(kGnome).isEmpty());
    ASSERT_EQ(logind.performed.size(), 1u);
    EXPECT_EQ(logind.performed[0].info, &kPowerOff);
}

TEST_F(DesktopBusTest, ASessionManagerGrantsLogOffWithoutALogindSession)
{
    RecordingLogind logind;
    logind.privilege = false;  // logind finds no session of ours
    SessionLogout session(bus_->connection());
    DesktopPower power(logind, session);
    // No session manager is on the bus yet, so the refusal from logind stands.
    EXPECT_FALSE(power.EnableShutdownPrivilege(PowerAction::EndSession));
    Mock(kKde);
    // Once the KDE mock is up, the log-off privilege is granted through it even though logind
    // still refuses.
    EXPECT_TRUE(power.EnableShutdownPrivilege(PowerAction::EndSession));
    // Only log-off: the session manager has no say over the machine's power.
    EXPECT_FALSE(power.EnableShutdownPrivilege(PowerAction::PowerOff));
}

TEST_F(DesktopBusTest, MutterPowerSaveModeGoesOff)
{
    Mock(kMutter);
    // Seeds PowerSaveMode with 0, so SwitchOff has an existing property to change.
    const QDBusMessage added =
        bus_->CallMock(Q(kMutter.name), Q(kMutter.path), QStringLiteral("AddProperty"),
                       {Q(kMutter.interface), QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(0))});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    Mock(kKdeShortcuts);

    CompositorMonitor monitor(bus_->connection());
    EXPECT_TRUE(monitor.SwitchOff());

    QDBusMessage get = QDBusMessage::createMethodCall(Q(kMutter.name), Q(kMutter.path),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << Q(kMutter.interface) << QStringLiteral("PowerSaveMode");
    const QDBusMessage reply = bus_->connection().call(get);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // SwitchOff must have written 3 into the mock's property.
    EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toInt(), 3);
    // One compositor is enough.
    EXPECT_TRUE(Calls(kKdeShortcuts).isEmpty());
}

TEST_F(DesktopBusTest, KdeTurnsTheScreenOffThroughPowerDevilsAction)
{
    Mock(kKdeShortcuts);
    CompositorMonitor monitor(bus_->connection());
    EXPECT_TRUE(monitor.SwitchOff());
    // The shortcut is invoked by its name, which is the only argument recorded.
    EXPECT_EQ(Calls(kKdeShortcuts), QStringList{QStringLiteral("invokeShortcut(Turn Off Screen)")});
}

TEST_F(DesktopBusTest, WithoutACompositorInterfaceNothingHappens)
{
    CompositorMonitor monitor(bus_->connection());
    EXPECT_FALSE(monitor.SwitchOff());
    // MonitorOff returns nothing, so all this can check is that it returns.
    monitor.MonitorOff();  // and does not block or crash
}

}  // namespace
}  // namespace vornix
