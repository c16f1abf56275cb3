// Who may arm the wake-up helper. It runs as another account (nobody),
// given CAP_WAKE_ALARM the way the package gives it, against a mock logind
// on a bus of the test's own; armed means its process holds an alarm timer.
#include <gtest/gtest.h>

#include <QProcess>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/WakeHelper.h"
#include "PrivateSessionBus.h"

namespace vornix {
namespace {

// Accounts that exist (the bus looks up a user's groups before it lets it in).
constexpr unsigned kUser = 65534;
constexpr unsigned kOtherUser = 1;

// A bus any local user may use, as the system bus is.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
const QString kLogind = QStringLiteral("org.freedesktop.login1");

// A started helper: still running with an alarm timer, or ended with a code.
struct HelperRun {
    pid_t pid = -1;
    bool armed = false;
    int exitCode = -1;
    std::string err;
};

bool HoldsAlarmTimer(pid_t pid)
{
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ec)) {
        std::ifstream info(fd.path());
        std::stringstream text;
        text << info.rdbuf();
        // CLOCK_REALTIME_ALARM is clock 8.
        if (text.str().find("clockid: 8\n") != std::string::npos)
            return true;
    }
    return false;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Starts the helper as `uid` for `at`, with or without the capability, the
// private bus as its system bus; waits until it armed or ended.
HelperRun Start(const QString& busAddress, unsigned uid, std::time_t at, bool capability = true)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    std::vector<std::string> args{"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                  "--regid=" + std::to_string(uid), "--clear-groups"};
    if (capability) {
        args.push_back("--inh-caps=+wake_alarm");
        args.push_back("--ambient-caps=+wake_alarm");
    } else {
        args.push_back("--bounding-set=-wake_alarm");
    }
    args.push_back(VORNIX_WAKE_HELPER);
    args.push_back(std::to_string(at));
    const std::string address = busAddress.toStdString();
    HelperRun run;
    run.pid = ::fork();
    if (run.pid == 0) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Bounded: a helper that neither arms nor ends fails the case.
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.pid = -1;
            run.err = ReadAll(pipeFds[0]);
            break;
        }
        if (HoldsAlarmTimer(run.pid)) {
            run.armed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(pipeFds[0]);
    return run;
}

void Stop(HelperRun& run)
{
    if (run.pid > 0) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        run.pid = -1;
    }
}

std::time_t In(int seconds)
{
    return std::time(nullptr) + seconds;
}

class WakeHelperSession : public testing::Test {
public:
    void SetUp() override
    {
        if (::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/gdbus", X_OK) != 0)
            GTEST_SKIP() << "no setpriv or gdbus";
        const auto config = dir_.Dir() / "bus.conf";
        std::ofstream(config) << kBusConfig;
        QString why;
        bus_ = test::PrivateSessionBus::Start(QStringLiteral("wake-helper-session"), &why,
                                              QString::fromStdString(config.string()));
        if (!bus_)
            GTEST_SKIP() << why.toStdString();
    }
    void TearDown() override
    {
        for (HelperRun& run : runs_)
            Stop(run);
    }

    // The template's GetUser joins a text and a number, which Python refuses:
    // one that answers as logind does.
    bool StartLogind()
    {
        return bus_->StartTemplate(kLogind, QStringLiteral("logind")) &&
               Call(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.DBus.Mock.AddMethod"),
                    {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetUser"), QStringLiteral("u"),
                     QStringLiteral("o"), QStringLiteral("ret = '/org/freedesktop/login1/user/%d' % args[0]")});
    }

    // A call on the mock in GVariant text, as gdbus takes it.
    bool Call(const QString& path, const QString& method, const QStringList& args)
    {
        QProcess gdbus;
        gdbus.start(QStringLiteral("/usr/bin/gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--address"), bus_->address(),
                                QStringLiteral("--dest"), kLogind, QStringLiteral("--object-path"), path,
                                QStringLiteral("--method"), method} +
                        args);
        return gdbus.waitForFinished(10000) && gdbus.exitCode() == 0;
    }
    bool AddSession(const QString& id, const QString& seat, unsigned uid, bool active)
    {
        return Call(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.DBus.Mock.AddSession"),
                    {id, seat, QString::number(uid), QStringLiteral("u%1").arg(uid),
                     active ? QStringLiteral("true") : QStringLiteral("false")});
    }
    // One property of a session, in GVariant text.
    bool SetSession(const QString& id, const QString& property, const QString& value)
    {
        return Call(QStringLiteral("/org/freedesktop/login1/session/") + id,
                    QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                    {QStringLiteral("org.freedesktop.login1.Session"), property, value});
    }
    // The user's display session, as logind names it.
    bool SetDisplay(unsigned uid, const QString& id)
    {
        return Call(QStringLiteral("/org/freedesktop/login1/user/%1").arg(uid),
                    QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                    {QStringLiteral("org.freedesktop.login1.User"), QStringLiteral("Display"),
                     QStringLiteral("<('%1', objectpath '/org/freedesktop/login1/session/%1')>").arg(id)});
    }
    // The user's own active local desktop session on `seat`.
    bool ActiveDesktop(const QString& id, const QString& seat, unsigned uid)
    {
        return AddSession(id, seat, uid, true) && SetDisplay(uid, id);
    }

    HelperRun& Keep(HelperRun run)
    {
        runs_.push_back(run);
        return runs_.back();
    }

    test::TempDir dir_{"vornix-wake-bus"};
    std::unique_ptr<test::PrivateSessionBus> bus_;
    std::list<HelperRun> runs_;  // stays where it is while more are kept
};

// What logind says of the caller, and whether the helper arms for it.
struct SessionCase {
    const char* name;
    bool logind;
    // Set up on the mock before the helper runs.
    std::function<bool(WakeHelperSession&)> setUp;
    bool armed;
};
void PrintTo(const SessionCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeHelperSessionCases : public WakeHelperSession, public testing::WithParamInterface<SessionCase> {};

TEST_P(WakeHelperSessionCases, ArmsOnlyForTheActiveLocalSessionsUser)
{
    const SessionCase& c = GetParam();
    if (c.logind) {
        ASSERT_TRUE(StartLogind());
    }
    if (c.setUp) {
        ASSERT_TRUE(c.setUp(*this));
    }
    HelperRun& run = Keep(Start(bus_->address(), kUser, In(120)));
    EXPECT_EQ(run.armed, c.armed) << run.err;
    if (!c.armed) {
        EXPECT_EQ(run.exitCode, kWakeNotAllowed) << run.err;
        EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
    }
}

using S = WakeHelperSession;
INSTANTIATE_TEST_SUITE_P(
    Sessions, WakeHelperSessionCases,
    testing::Values(
        SessionCase{"ActiveLocalDesktop", true, [](S& t) { return t.ActiveDesktop("c1", "seat0", kUser); }, true},
        SessionCase{"NoLogind", false, nullptr, false},
        SessionCase{"NoSessionAtAll", true, nullptr, false},
        // Logged in (ssh, cron), but no desktop of its own.
        SessionCase{"SessionButNoDesktop", true, [](S& t) { return t.AddSession("c1", "seat0", kUser, true); },
                    false},
        SessionCase{"SwitchedAway", true,
                    [](S& t) { return t.AddSession("c1", "seat0", kUser, false) && t.SetDisplay(kUser, "c1"); },
                    false},
        SessionCase{"Remote", true,
                    [](S& t) {
                        return t.ActiveDesktop("c1", "seat0", kUser) && t.SetSession("c1", "Remote", "<true>");
                    },
                    false},
        SessionCase{"LoginScreen", true,
                    [](S& t) {
                        return t.ActiveDesktop("c1", "seat0", kUser) &&
                               t.SetSession("c1", "Class", "<'greeter'>");
                    },
                    false},
        // Its display names the desktop of someone else.
        SessionCase{"AnotherUsersDesktop", true,
                    [](S& t) {
                        return t.ActiveDesktop("c2", "seat0", kOtherUser) &&
                               t.AddSession("c1", "seat1", kUser, false) && t.SetDisplay(kUser, "c2");
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WakeHelperSession, OnePendingAlarmPerUser)
{
    ASSERT_TRUE(StartLogind());
    ASSERT_TRUE(ActiveDesktop("c1", "seat0", kUser));
    ASSERT_TRUE(ActiveDesktop("c2", "seat1", kOtherUser));

    HelperRun& first = Keep(Start(bus_->address(), kUser, In(120)));
    ASSERT_TRUE(first.armed) << first.err;
    for (int later : {120, 3600, 400 * 24 * 3600 - 60}) {
        const HelperRun again = Keep(Start(bus_->address(), kUser, In(later)));
        EXPECT_FALSE(again.armed) << later;
        EXPECT_EQ(again.exitCode, kWakeBusy) << again.err;
    }
    // Another user's alarm is its own.
    EXPECT_TRUE(Keep(Start(bus_->address(), kOtherUser, In(120))).armed);
    // The slot is free again once the pending one is gone.
    Stop(first);
    EXPECT_TRUE(Keep(Start(bus_->address(), kUser, In(180))).armed);
}

// Another account sitting on a user's slot name keeps that user's alarms
// off, never lets more through, and is named.
TEST_F(WakeHelperSession, SlotNameHeldByAnotherAccountIsNamed)
{
    ASSERT_TRUE(StartLogind());
    ASSERT_TRUE(ActiveDesktop("c1", "seat0", kUser));
    const auto ready = dir_.Dir() / "ready";
    const std::string script = "import socket, sys, time\n"
                               "s = socket.socket(socket.AF_UNIX)\n"
                               "s.bind('\\0vornix-wake-" + std::to_string(kUser) + "')\n"
                               "s.listen(4)\n"
                               "open(sys.argv[1], 'w').close()\n"
                               "time.sleep(60)\n";
    std::filesystem::permissions(dir_.Dir(), std::filesystem::perms::all);
    HelperRun squatter;
    squatter.pid = ::fork();
    if (squatter.pid == 0) {
        ::execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + std::to_string(kOtherUser)).c_str(),
                ("--regid=" + std::to_string(kOtherUser)).c_str(), "--clear-groups", "/usr/bin/python3", "-c",
                script.c_str(), ready.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Keep(squatter);
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));

    const HelperRun run = Keep(Start(bus_->address(), kUser, In(120)));
    EXPECT_FALSE(run.armed);
    EXPECT_EQ(run.exitCode, kWakeBusy) << run.err;
    EXPECT_NE(run.err.find("held by user " + std::to_string(kOtherUser)), std::string::npos) << run.err;
}

// Refused times never reach logind or the slot.
TEST_F(WakeHelperSession, TimesOutsideAMinuteTo400DaysAreRefused)
{
    ASSERT_TRUE(StartLogind());
    ASSERT_TRUE(ActiveDesktop("c1", "seat0", kUser));
    for (std::time_t at : {std::time_t{0}, In(-60), In(0), In(30), In(59), In(401 * 24 * 3600)}) {
        const HelperRun run = Keep(Start(bus_->address(), kUser, at));
        EXPECT_FALSE(run.armed) << at;
        EXPECT_EQ(run.exitCode, kWakeUsage) << at << ": " << run.err;
    }
    EXPECT_TRUE(Keep(Start(bus_->address(), kUser, In(kWakeMinAheadSeconds + 5))).armed);
}

TEST_F(WakeHelperSession, WithoutTheCapabilityItSaysSoAndEnds)
{
    ASSERT_TRUE(StartLogind());
    ASSERT_TRUE(ActiveDesktop("c1", "seat0", kUser));
    const HelperRun run = Keep(Start(bus_->address(), kUser, In(120), false));
    EXPECT_FALSE(run.armed);
    EXPECT_EQ(run.exitCode, kWakeNoCapability) << run.err;
    EXPECT_NE(run.err.find("CAP_WAKE_ALARM"), std::string::npos) << run.err;
    // And it left the slot free.
    EXPECT_TRUE(Keep(Start(bus_->address(), kUser, In(120))).armed);
}

}  // namespace
}  // namespace vornix
