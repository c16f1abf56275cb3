// vornix-wake <seconds since 1970>: wakes the machine at that time if it is
// suspended, then ends. It does nothing else, so the capability it carries
// (cap_wake_alarm, from the package) can do nothing else either. It ends with
// the program that started it.
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/WakeHelper.h"

int main(int argc, char* argv[])
{
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return vornix::kWakeFailed;  // the program went before we could follow it

    if (argc != 2) {
        std::fputs("usage: vornix-wake <seconds since 1970>\n", stderr);
        return vornix::kWakeUsage;
    }
    const auto at = vornix::ParseWakeTime(argv[1], std::time(nullptr));
    if (!at) {
        std::fputs("vornix-wake: not a time up to 400 days ahead\n", stderr);
        return vornix::kWakeUsage;
    }

    const int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    itimerspec when{};
    when.it_value.tv_sec = *at;
    if (fd < 0 || ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
        const int error = errno;
        if (error == EPERM) {
            std::fputs("vornix-wake: no CAP_WAKE_ALARM\n", stderr);
            return vornix::kWakeNoCapability;
        }
        std::fprintf(stderr, "vornix-wake: %s\n", std::strerror(error));
        return vornix::kWakeFailed;
    }
    std::uint64_t expirations = 0;
    while (::read(fd, &expirations, sizeof expirations) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "vornix-wake: %s\n", std::strerror(errno));
            return vornix::kWakeFailed;
        }
    }
    return vornix::kWakeFired;
}
