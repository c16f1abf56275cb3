/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a non-blocking Unix socket pair. The handler
 * writes the signal number as one byte to one end, a QSocketNotifier on the other end wakes the Qt
 * thread, and Drain reads every pending byte and emits received for each. The descriptors and the
 * atomic watching flag sit at file scope because the static handler can reach nothing else. Until
 * Watch sets watching, the handler restores the default action and raises the signal again.
 */
#include "app/TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace vornix {
namespace {

int fds[2] = {-1, -1};  // the handler writes to [0], the window thread reads [1]
std::atomic<bool> watching{false};

}  // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // installed_ is set only once the socket pair exists; on failure no handler is installed and
    // the destructor does nothing.
    installed_ = true;

    struct sigaction action {};
    action.sa_handler = &TerminationSignal::Handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts calls the handler interrupts, so they do not fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGHUP, &action, &oldHup_);
    if (QCoreApplication::instance())
        Watch();
}

TerminationSignal::~TerminationSignal()
{
    if (!installed_)
        return;
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGHUP, &oldHup_, nullptr);
    // The old handlers go back first, then watching is cleared, then the notifier and sockets are
    // released.
    watching = false;
    delete notifier_;
    ::close(fds[0]);
    ::close(fds[1]);
    // Marking the descriptors -1 makes a handler that runs later skip its write.
    fds[0] = fds[1] = -1;
}

void TerminationSignal::Watch()
{
    if (!installed_ || notifier_)
        return;
    notifier_ = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::Drain);
    watching = true;
}

void TerminationSignal::Handler(int signalNumber)
{
    // Only async-signal-safe work here.
    if (!watching) {
        // Nobody would hear it yet: ended as if it had never been caught.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signalNumber, &fallback, nullptr);
        ::raise(signalNumber);
        return;
    }
    const char byte = static_cast<char>(signalNumber);
    // The write end is non-blocking, so the handler never waits; if the buffer is full, the byte
    // is dropped.
    if (fds[0] >= 0)
        [[maybe_unused]] ssize_t n = ::write(fds[0], &byte, 1);
}

void TerminationSignal::Drain()
{
    char byte = 0;
    // Reads until the empty non-blocking socket fails, so several signals that arrive before one
    // wake-up each emit once.
    while (::read(fds[1], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}

}  // namespace vornix
