// The wake-up helper, run for real: what it takes for a time. Who may arm
// it is tested against a mock logind (WakeHelperSessionTest).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/WakeHelper.h"

namespace vornix {
namespace {

// exitCode stays -1 if the pipe could not be made or the child did not exit normally. seconds is
// wall time from just before fork until the child has been reaped.
struct HelperRun {
    int exitCode = -1;
    std::string err;
    double seconds = 0;
};

// Runs argv (the helper, perhaps behind setpriv) and collects its stderr.
HelperRun RunCommand(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    // In the child, stderr is pointed into the pipe. If execv fails, _exit(127) ends the copied
    // process without running its atexit handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    HelperRun run;
    char buffer[256];
    ssize_t n;
    // Reads until every copy of the write end is closed, normally when the helper exits. waitpid
    // then reaps the child.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.err.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports -1 here.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::string In(int seconds)
{
    // Gives the absolute Unix time that many seconds from now, as decimal text. A negative
    // argument gives a time in the past.
    return std::to_string(std::time(nullptr) + seconds);
}

// "@n" stands for n seconds from when the case runs.
std::string Resolve(const std::string& arg)
{
    // Example: "@59" becomes now+59 as digits. "0", "-5", "" and a lone "@" pass through
    // unchanged.
    return arg.size() > 1 && arg[0] == '@' ? In(std::stoi(arg.substr(1))) : arg;
}

struct HelperCase {
    const char* name;
    std::vector<std::string> args;  // after the helper's path
    int exitCode;
    // Lower bound on the run time. The test also requires the run to end within 10 seconds beyond
    // it.
    double atLeastSeconds;
    const char* says;  // on stderr; "" for nothing
};
void PrintTo(const HelperCase& c, std::ostream* os)
{
    *os << c.name;
}

class WakeHelperTest : public testing::TestWithParam<HelperCase> {};

TEST_P(WakeHelperTest, ArmsOnlyAValidTime)
{
    const HelperCase& c = GetParam();
    std::vector<std::string> argv{VORNIX_WAKE_HELPER};
    for (const std::string& a : c.args)
        argv.push_back(Resolve(a));
    const HelperRun run = RunCommand(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_GE(run.seconds, c.atLeastSeconds);
    EXPECT_LT(run.seconds, c.atLeastSeconds + 10);
    if (*c.says) {
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}
// Every case is rejected with kWakeUsage and is expected to return at once. TooFarAhead is 401
// days out. Overflowing is 40 nines, more than any 64-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Times, WakeHelperTest,
    testing::Values(HelperCase{"UnderAMinuteAhead", {"@59"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"TwoSecondsAhead", {"@2"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"APastTime", {"@-60"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"Zero", {"0"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"NoTime", {}, kWakeUsage, 0, "usage"},
                    HelperCase{"TwoTimes", {"@1", "@2"}, kWakeUsage, 0, "usage"},
                    HelperCase{"Empty", {""}, kWakeUsage, 0, "not a time"},
                    HelperCase{"Negative", {"-5"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"NotDigits", {"12ab"}, kWakeUsage, 0, "not a time"},
                    HelperCase{"Overflowing", {std::string(40, '9')}, kWakeUsage, 0, "not a time"},
                    HelperCase{"TooFarAhead", {"@" + std::to_string(401 * 24 * 3600)}, kWakeUsage, 0, "not a time"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
