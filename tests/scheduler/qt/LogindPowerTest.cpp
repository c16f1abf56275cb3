// Power control against python-dbusmock's logind on a private bus this test
// starts itself. The real system bus is never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>

#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/qt/SpinUntil.h"
#include "platform/qt/LogindPower.h"
#include "platform/qt/PrivateSessionBus.h"
#include "platform/qt/QtMessageBoxes.h"
#include "scheduler/ActionRunner.h"
#include "scheduler/ActionTestSupport.h"
#include "scheduler/PowerControl.h"

namespace vornix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// A private bus with the logind mock on it, posing as the system bus.
class PrivateLogind {
public:
    // Empty when the tools are missing or the bus cannot be started.
    static std::unique_ptr<PrivateLogind> Start(const QString& name, QString* why)
    {
        auto bus = test::PrivateSessionBus::Start(name, why);
        if (!bus)
            return nullptr;
        // Pointing DBUS_SYSTEM_BUS_ADDRESS at the private bus before the mock starts means
        // anything in the process that opens the system bus reaches this bus instead.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        if (!bus->StartTemplate(kService, QStringLiteral("logind"))) {
            *why = QStringLiteral("the logind mock did not come up (python3-dbusmock missing?)");
            return nullptr;
        }
        return std::unique_ptr<PrivateLogind>(new PrivateLogind(std::move(bus)));
    }

    QDBusConnection& connection() { return bus_->connection(); }

    // The test's own bus is what the process takes for the system bus.
    bool IsOurSystemBus() const
    {
        // The emptiness check matters because qgetenv gives an empty value when the variable is
        // unset, which would otherwise equal an empty address.
        return qgetenv("DBUS_SYSTEM_BUS_ADDRESS") == bus_->address().toUtf8() && !bus_->address().isEmpty();
    }

    QDBusMessage CallMock(const QString& path, const QString& method, const QVariantList& args = {})
    {
        return bus_->CallMock(kService, path, method, args);
    }
    void SetManagerMethod(const QString& name, const QString& in, const QString& out, const QString& code)
    {
        // AddMethod on the mock installs or replaces a manager method, with in and out D-Bus
        // signatures and Python code as its body.
        const QDBusMessage reply = CallMock(kManagerPath, QStringLiteral("AddMethod"), {kManager, name, in, out, code});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void SetCanAnswer(const QString& can, const QString& answer)
    {
        // For example, SetCanAnswer("CanReboot", "na") makes CanReboot run ret = "na" and so
        // return the string "na".
        SetManagerMethod(can, QString(), QStringLiteral("s"), QStringLiteral("ret = \"%1\"").arg(answer));
    }
    // Clears the mock's recorded calls on path, so later counts cover only this test.
    void ClearCalls(const QString& path = kManagerPath) { CallMock(path, QStringLiteral("ClearCalls")); }

    // Arguments of every call of `method` on `path`, oldest first.
    QList<QVariantList> Calls(const QString& method, const QString& path = kManagerPath)
    {
        return bus_->CallArguments(kService, path, method);
    }
    // The same on the manager, as "method(arg,arg)".
    QStringList CallTexts(const QString& method) { return bus_->Calls(kService, kManagerPath, method); }

private:
    explicit PrivateLogind(std::unique_ptr<test::PrivateSessionBus> bus) : bus_(std::move(bus)) {}
    std::unique_ptr<test::PrivateSessionBus> bus_;
};

// Both the classic action calls and the …WithFlags variants, so ActionCalls sees any power action
// however it was made.
const char* const kActionMethods[] = {"PowerOff", "Reboot", "Suspend", "Hibernate", "PowerOffWithFlags",
                                      "RebootWithFlags", "SuspendWithFlags", "HibernateWithFlags"};

class LogindFixture : public testing::Test {
protected:
    static void StartBus(const char* name, std::unique_ptr<PrivateLogind>& bus, QString& why)
    {
        bus = PrivateLogind::Start(QString::fromLatin1(name), &why);
    }

    // The bus is shared by the whole suite, so each test resets it here: all four Can* questions
    // answer "yes", recorded calls are cleared, XDG_SESSION_ID is removed, and a fresh LogindPower
    // is built on the bus.
    void Prepare(PrivateLogind* bus, const QString& why)
    {
        if (!bus)
            GTEST_SKIP() << why.toStdString();
        if (!bus->IsOurSystemBus())
            GTEST_SKIP() << "DBUS_SYSTEM_BUS_ADDRESS is not this test's private bus";
        bus_ = bus;
        for (const char* can : {"CanPowerOff", "CanReboot", "CanSuspend", "CanHibernate"})
            bus_->SetCanAnswer(QString::fromLatin1(can), QStringLiteral("yes"));
        bus_->ClearCalls();
        qunsetenv("XDG_SESSION_ID");
        power_ = std::make_unique<LogindPower>(bus_->connection());
    }

    // Every call of an action method on the manager, as "Name(args)".
    QStringList ActionCalls()
    {
        // Gathers the calls in kActionMethods order, so a test comparing against one expected text
        // relies on there being just one action call.
        QStringList seen;
        for (const char* method : kActionMethods)
            seen << bus_->CallTexts(QString::fromLatin1(method));
        return seen;
    }

    PrivateLogind* bus_ = nullptr;
    std::unique_ptr<LogindPower> power_;
};

// ---------------------------------------------------------------------------
// A logind with only the classic calls (as the template serves it).

std::unique_ptr<PrivateLogind> classicBus;
QString classicWhy;

class ClassicLogindTest : public LogindFixture {
protected:
    // One mock bus serves every test in the suite; its start failure reason stays in classicWhy so
    // each test can skip with it.
    static void SetUpTestSuite() { StartBus("vornix-classic-logind", classicBus, classicWhy); }
    static void TearDownTestSuite() { classicBus.reset(); }
    void SetUp() override { Prepare(classicBus.get(), classicWhy); }
};

struct KindCase {
    const char* name;
    CloseAction kind;
    bool forced;
    const char* expected;  // the one action call logind should see; "" for none
};
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClassicKindTest : public ClassicLogindTest, public testing::WithParamInterface<KindCase> {};

// CloseSystem returns 1 when it made one action call and 0 when it made none. The boolean in
// "PowerOff(false)" is logind's interactive argument.
TEST_P(ClassicKindTest, CallsTheRightMethod)
{
    const KindCase& c = GetParam();
    const int result = CloseSystem(*power_, c.kind, c.forced);
    const QString expected = QString::fromUtf8(c.expected);
    if (expected.isEmpty()) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ActionCalls().isEmpty()) << ActionCalls().join(' ').toStdString();
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ActionCalls(), QStringList{expected});
    }
}
// Without …WithFlags methods a forced request falls back to the plain call. None and MonitorOff
// reach no logind method and return 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClassicKindTest,
    testing::Values(KindCase{"PowerOff", CloseAction::PowerOff, false, "PowerOff(false)"},
                    KindCase{"PowerOffForcedFallsBack", CloseAction::PowerOff, true, "PowerOff(false)"},
                    KindCase{"Reboot", CloseAction::Reboot, false, "Reboot(false)"},
                    KindCase{"RebootForcedFallsBack", CloseAction::Reboot, true, "Reboot(false)"},
                    KindCase{"Suspend", CloseAction::Suspend, false, "Suspend(false)"},
                    KindCase{"SuspendForcedFallsBack", CloseAction::Suspend, true, "Suspend(false)"},
                    KindCase{"Hibernate", CloseAction::Hibernate, false, "Hibernate(false)"},
                    KindCase{"HibernateForcedFallsBack", CloseAction::Hibernate, true, "Hibernate(false)"},
                    KindCase{"KindZero", CloseAction::None, false, ""}, KindCase{"KindSix", CloseAction::MonitorOff, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    CloseAction kind;
    const char* can;
    const char* answer;
};
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedAnswerTest : public ClassicLogindTest, public testing::WithParamInterface<AnswerCase> {};

// Any answer other than "yes", including "challenge", "na" and an empty string, blocks both the
// forced and the unforced close. CanX is asked once per CloseSystem call, hence two calls.
TEST_P(RefusedAnswerTest, OnlyYesLetsItAct)
{
    const AnswerCase& c = GetParam();
    bus_->SetCanAnswer(QString::fromLatin1(c.can), QString::fromLatin1(c.answer));
    EXPECT_EQ(CloseSystem(*power_, c.kind, true), 0);
    EXPECT_EQ(CloseSystem(*power_, c.kind, false), 0);
    EXPECT_TRUE(ActionCalls().isEmpty()) << ActionCalls().join(' ').toStdString();
    // The question was asked of logind.
    EXPECT_EQ(bus_->Calls(QString::fromLatin1(c.can)).size(), 2);
}
INSTANTIATE_TEST_SUITE_P(Answers, RefusedAnswerTest,
                         testing::Values(AnswerCase{"PowerOffNo", CloseAction::PowerOff, "CanPowerOff", "no"},
                                         AnswerCase{"PowerOffChallenge", CloseAction::PowerOff, "CanPowerOff", "challenge"},
                                         AnswerCase{"RebootNa", CloseAction::Reboot, "CanReboot", "na"},
                                         AnswerCase{"SuspendChallenge", CloseAction::Suspend, "CanSuspend", "challenge"},
                                         AnswerCase{"HibernateNo", CloseAction::Hibernate, "CanHibernate", "no"},
                                         AnswerCase{"HibernateEmpty", CloseAction::Hibernate, "CanHibernate", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassicLogindTest, LogOffTerminatesTheSessionNamedByTheEnvironment)
{
    const QString path = QStringLiteral("/org/freedesktop/login1/session/c7");
    // Registers session c7 with the mock, which serves it at /org/freedesktop/login1/session/c7
    // and records Terminate calls on that path.
    bus_->CallMock(kManagerPath, QStringLiteral("AddSession"),
                   {QStringLiteral("c7"), QStringLiteral("seat0"), QVariant::fromValue(quint32(getuid())),
                    QStringLiteral("tester"), true});
    bus_->ClearCalls(path);
    qputenv("XDG_SESSION_ID", "c7");
    EXPECT_EQ(CloseSystem(*power_, CloseAction::LogOff, false), 1);
    EXPECT_EQ(CloseSystem(*power_, CloseAction::LogOff, true), 1);
    // With XDG_SESSION_ID naming c7, each LogOff terminates that session, forced or not, and makes
    // no manager action call.
    EXPECT_EQ(bus_->Calls(QStringLiteral("Terminate"), path).size(), 2);
    EXPECT_TRUE(ActionCalls().isEmpty());
    // Prepare also clears this variable, but removing it here keeps it out of whatever runs next
    // in the process.
    qunsetenv("XDG_SESSION_ID");
}

TEST_F(ClassicLogindTest, LogOffFindsTheSessionOfOurProcess)
{
    const QString path = QStringLiteral("/org/freedesktop/login1/session/c9");
    bus_->CallMock(kManagerPath, QStringLiteral("AddSession"),
                   {QStringLiteral("c9"), QStringLiteral("seat1"), QVariant::fromValue(quint32(getuid())),
                    QStringLiteral("tester"), true});
    // With no XDG_SESSION_ID set, the session must come from GetSessionByPID, which the mock now
    // answers with the c9 path.
    bus_->SetManagerMethod(QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                           QStringLiteral("ret = dbus.ObjectPath('%1')").arg(path));
    bus_->ClearCalls(path);
    EXPECT_EQ(CloseSystem(*power_, CloseAction::LogOff, false), 1);
    EXPECT_EQ(bus_->Calls(QStringLiteral("Terminate"), path).size(), 1);
    const auto asked = bus_->Calls(QStringLiteral("GetSessionByPID"));
    ASSERT_FALSE(asked.isEmpty());
    // The pid passed to GetSessionByPID must be this process's own.
    EXPECT_EQ(asked.last().value(0).toUInt(), static_cast<uint>(getpid()));
    // Without a session of ours, logging off does nothing.
    bus_->SetManagerMethod(QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                           QStringLiteral("raise dbus.exceptions.DBusException('none', "
                                          "name='org.freedesktop.login1.NoSessionForPID')"));
    // When GetSessionByPID raises NoSessionForPID, LogOff returns 0 and the Terminate count stays
    // at one.
    EXPECT_EQ(CloseSystem(*power_, CloseAction::LogOff, false), 0);
    EXPECT_EQ(bus_->Calls(QStringLiteral("Terminate"), path).size(), 1);
}

// ---------------------------------------------------------------------------
// A newer logind that has the …WithFlags calls; one rejects the flag.

std::unique_ptr<PrivateLogind> newerBus;
QString newerWhy;

class NewerLogindTest : public LogindFixture, public testing::WithParamInterface<KindCase> {
protected:
    static void SetUpTestSuite()
    {
        StartBus("vornix-newer-logind", newerBus, newerWhy);
        if (!newerBus)
            return;
        // The flag variants take one uint64 ("t") argument and return nothing. RebootWithFlags is
        // made to raise InvalidArgs, to test the fallback.
        for (const char* m : {"PowerOffWithFlags", "SuspendWithFlags", "HibernateWithFlags"})
            newerBus->SetManagerMethod(QString::fromLatin1(m), QStringLiteral("t"), QString(), QString());
        newerBus->SetManagerMethod(QStringLiteral("RebootWithFlags"), QStringLiteral("t"), QString(),
                                   QStringLiteral("raise dbus.exceptions.DBusException('Invalid flags parameter', "
                                                  "name='org.freedesktop.DBus.Error.InvalidArgs')"));
    }
    static void TearDownTestSuite() { newerBus.reset(); }
    void SetUp() override { Prepare(newerBus.get(), newerWhy); }
};

TEST_P(NewerLogindTest, ForcedSkipsInhibitors)
{
    const KindCase& c = GetParam();
    // Forced closes use the …WithFlags call with flag value 16. When that call is rejected, the
    // plain call with false follows.
    EXPECT_EQ(CloseSystem(*power_, c.kind, c.forced), 1);
    QStringList calls = ActionCalls();
    // A rejected flag call is still seen by logind; what counts is what follows it.
    calls.removeAll(QStringLiteral("RebootWithFlags(16)"));
    EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.expected)});
}
// An unforced PowerOff still uses the classic call even though PowerOffWithFlags exists.
INSTANTIATE_TEST_SUITE_P(Kinds, NewerLogindTest,
                         testing::Values(KindCase{"PowerOff", CloseAction::PowerOff, false, "PowerOff(false)"},
                                         KindCase{"PowerOffForced", CloseAction::PowerOff, true, "PowerOffWithFlags(16)"},
                                         KindCase{"SuspendForced", CloseAction::Suspend, true, "SuspendWithFlags(16)"},
                                         KindCase{"HibernateForced", CloseAction::Hibernate, true, "HibernateWithFlags(16)"},
                                         KindCase{"RebootForcedFlagRejected", CloseAction::Reboot, true, "Reboot(false)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A fired shutdown task from the box to logind: the box goes when the countdown
// acts, and a 是 that comes too late sends nothing more.

class NoMonitor final : public MonitorSwitch {
public:
    void MonitorOff() override {}
};

using test::SpinUntil;

struct FiringCase {
    const char* name;
    bool clickYesEarly;  // 是 within the 15 s; otherwise the countdown runs out
};
void PrintTo(const FiringCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseFiringTest : public ClassicLogindTest, public testing::WithParamInterface<FiringCase> {};

TEST_P(CloseFiringTest, OnePowerOffPerFiring)
{
    const FiringCase& c = GetParam();
    shutdownAnswered = false;
    QtMessageBoxes boxes;
    NoMonitor monitor;
    SystemPowerControl power(*power_, monitor);
    test::FakeSound sound;
    test::FakeShell shell;
    test::RecordingStatus status;
    test::GatedClock clock;
    // Held in a unique_ptr so the runner can be destroyed before the final counts are taken.
    auto runner = std::make_unique<ActionRunner>(ActionServices{sound, shell, boxes, power, status, clock});
    TaskState task;
    task.close = CloseAction::PowerOff;
    runner->Launch(1, task);

    ASSERT_TRUE(SpinUntil([&] { return boxes.OpenBoxes().size() == 1; }));
    // A QPointer turns null if Qt deletes the box, so later checks can tell a deleted box from a
    // hidden one.
    QPointer<QMessageBox> box = boxes.OpenBoxes()[0];
    if (c.clickYesEarly)
        box->button(QMessageBox::Yes)->click();
    clock.Release();  // the 15 s pass at once
    // In both cases the power call must arrive once the countdown has run out.
    ASSERT_TRUE(SpinUntil([&] { return bus_->CallTexts(QStringLiteral("PowerOff")).size() >= 1; }));
    EXPECT_TRUE(SpinUntil([&] { return !box || !box->isVisible(); })) << "the box is still up";
    // A Yes click on a box that still exists after the action must not cause a second PowerOff.
    if (box)
        box->button(QMessageBox::Yes)->click();  // too late
    // The predicate is never true, so this just spins the event loop for the timeout, giving a
    // late click time to take effect.
    SpinUntil([] { return false; }, 300);
    runner.reset();
    // Whether Yes came early, late or never, logind sees exactly one PowerOff(false) per firing.
    EXPECT_EQ(ActionCalls().join(' ').toStdString(), "PowerOff(false)");
    EXPECT_TRUE(boxes.OpenBoxes().empty());
}
INSTANTIATE_TEST_SUITE_P(Answers, CloseFiringTest,
                         testing::Values(FiringCase{"CountdownRunsOut", false}, FiringCase{"YesInTime", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
