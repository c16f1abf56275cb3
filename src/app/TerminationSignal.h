#pragma once
// SIGTERM and SIGHUP, the way the system ends a program at logout or
// shutdown, turned into a Qt signal on the window thread, so the program can
// run its ordinary close request (settings written) before it ends.
//
// Caught from the first line of main. Until Watch() (once the application
// object exists) nothing could hear them, so they end the process the
// default way; from then on they wait for the window thread, and boxes shown
// before the event loop runs hear them too.
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace vornix {

class TerminationSignal final : public QObject {
    Q_OBJECT
public:
    // One instance at a time; restores the previous handlers when destroyed.
    // Watches at once when the application object already exists.
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

    // From now on the signals reach received() on this thread.
    void Watch();

signals:
    void received(int signalNumber);

private:
    static void Handler(int signalNumber);
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
};

}  // namespace vornix
