// vornix-wake <seconds since 1970>: wakes the machine at that time if it is
// suspended, then ends. It does nothing else, so the capability it carries
// (cap_wake_alarm, from the package) can do nothing else either. It ends with
// the program that started it.
//
// Any account may run it, so before arming it asks logind whether the caller
// is the user of the active local session, and it holds the caller's one
// alarm slot (an abstract socket named after the user) while it waits.
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/WakeHelper.h"

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// One property of a logind object; the reply owns what is read from it.
Message Property(sd_bus* bus, const char* path, const char* interface, const char* name, const char* type)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_get_property(bus, kLogind, path, interface, name, &error, &raw, type);
    sd_bus_error_free(&error);
    Message reply(raw);
    if (r < 0)
        reply.reset();
    return reply;
}

// Whether `uid` is the user of the active local session: logind's display
// session of that user is active, on this machine, of the user class, and
// its own. The user decides, not the caller's process: a desktop may start
// programs outside its session's scope. sd-bus ignores the environment's bus
// address while the file's capability is in force.
bool ActiveLocalUser(uid_t uid, std::string& why)
{
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        why = "no system bus";
        return false;
    }
    std::unique_ptr<sd_bus, BusDeleter> bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), 5 * 1000 * 1000);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* userRaw = nullptr;
    const int r = sd_bus_call_method(bus.get(), kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "GetUser", &error, &userRaw, "u", static_cast<std::uint32_t>(uid));
    sd_bus_error_free(&error);
    Message user(userRaw);
    const char* userPath = nullptr;
    if (r < 0 || sd_bus_message_read(user.get(), "o", &userPath) <= 0) {
        why = "no login of this user";
        return false;
    }
    const char* sessionId = nullptr;
    const char* sessionPath = nullptr;
    const Message display = Property(bus.get(), userPath, "org.freedesktop.login1.User", "Display", "(so)");
    if (!display || sd_bus_message_read(display.get(), "(so)", &sessionId, &sessionPath) <= 0 ||
        std::strcmp(sessionPath, "/") == 0) {
        why = "no desktop session of this user";
        return false;
    }
    const char* session = "org.freedesktop.login1.Session";
    const Message active = Property(bus.get(), sessionPath, session, "Active", "b");
    const Message remote = Property(bus.get(), sessionPath, session, "Remote", "b");
    const Message kind = Property(bus.get(), sessionPath, session, "Class", "s");
    const Message owner = Property(bus.get(), sessionPath, session, "User", "(uo)");
    int isActive = 0;
    int isRemote = 1;
    const char* className = nullptr;
    std::uint32_t ownerUid = 0;
    const char* ownerPath = nullptr;
    if (!active || !remote || !kind || !owner || sd_bus_message_read(active.get(), "b", &isActive) <= 0 ||
        sd_bus_message_read(remote.get(), "b", &isRemote) <= 0 ||
        sd_bus_message_read(kind.get(), "s", &className) <= 0 ||
        sd_bus_message_read(owner.get(), "(uo)", &ownerUid, &ownerPath) <= 0) {
        why = "the session cannot be read";
        return false;
    }
    if (ownerUid != uid || !isActive || isRemote || std::strcmp(className, "user") != 0) {
        why = "not the active local session";
        return false;
    }
    return true;
}

// The user's one alarm slot, held for as long as this process lives. Every
// helper of the same user meets the same name; the holder is told apart by
// the credentials the kernel gives for it.
enum class Slot { Held, Busy, Failed };
Slot TakeSlot(uid_t uid, int& fd)
{
    const std::string name = "vornix-wake-" + std::to_string(uid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Slot::Failed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(fd, 1) == 0)
        return Slot::Held;
    if (errno != EADDRINUSE)
        return Slot::Failed;
    ::close(fd);
    fd = -1;
    // Someone holds it: ours, or another account sitting on our name.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ucred holder{};
    socklen_t length = sizeof holder;
    if (probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
        ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &holder, &length) == 0 && holder.uid != uid)
        std::fprintf(stderr, "vornix-wake: the alarm slot of user %u is held by user %u\n",
                     static_cast<unsigned>(uid), static_cast<unsigned>(holder.uid));
    if (probe >= 0)
        ::close(probe);
    return Slot::Busy;
}

// Armed: the capability has done its work and is given up.
void DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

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
        std::fputs("vornix-wake: not a time from a minute to 400 days ahead\n", stderr);
        return vornix::kWakeUsage;
    }

    const uid_t uid = ::getuid();
    std::string why;
    if (!ActiveLocalUser(uid, why)) {
        std::fprintf(stderr, "vornix-wake: refused for user %u: %s\n", static_cast<unsigned>(uid), why.c_str());
        return vornix::kWakeNotAllowed;
    }
    int slot = -1;
    switch (TakeSlot(uid, slot)) {
    case Slot::Held:
        break;
    case Slot::Busy:
        std::fputs("vornix-wake: an alarm of this user is pending already\n", stderr);
        return vornix::kWakeBusy;
    case Slot::Failed:
        std::fprintf(stderr, "vornix-wake: %s\n", std::strerror(errno));
        return vornix::kWakeFailed;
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
    DropCapabilities();
    // Until the time comes; helpers asking for the slot are let go at once.
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {slot, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "vornix-wake: %s\n", std::strerror(errno));
            return vornix::kWakeFailed;
        }
        if (waits[1].revents & POLLIN) {
            const int asker = ::accept4(slot, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (asker >= 0)
                ::close(asker);
        }
        std::uint64_t expirations = 0;
        if ((waits[0].revents & POLLIN) && ::read(fd, &expirations, sizeof expirations) > 0)
            return vornix::kWakeFired;
    }
}
