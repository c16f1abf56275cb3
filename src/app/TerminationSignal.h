#pragma once
// SIGTERM and SIGHUP, the way the system ends a program at logout or
// shutdown, turned into a Qt signal on the window thread, so the program can
// run its ordinary close request (settings written) before it ends.
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace vornix {

class TerminationSignal final : public QObject {
    Q_OBJECT
public:
    // One instance at a time; restores the previous handlers when destroyed.
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received(int signalNumber);

private:
    static void Handler(int signalNumber);
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
};

}  // namespace vornix
