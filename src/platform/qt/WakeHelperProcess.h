#pragma once
// The wake timer as the vornix-wake helper process: one helper runs for the
// armed time; arming again replaces it, disarming ends it.
#include <QObject>
#include <QStringList>

#include <ctime>

#include "platform/WakeTimer.h"

class QProcess;

namespace vornix {

class WakeHelperProcess final : public QObject, public WakeTimer {
    Q_OBJECT
public:
    // `command`: the helper's path, or a wrapper and its arguments ending in it.
    explicit WakeHelperProcess(QStringList command, QObject* parent = nullptr);
    ~WakeHelperProcess() override;

    void Arm(std::time_t at) override;
    void Disarm() override;
    bool Running() const { return process_ != nullptr; }

    // The installed helper: beside the program in a build folder, else in
    // ../libexec/vornix/ from it.
    static QString HelperPath();

signals:
    // The armed time came (the machine was awake or woke for it).
    void fired();

private:
    void Finished(QProcess* process, int exitCode, bool crashed);

    QStringList command_;
    QProcess* process_ = nullptr;
    bool warnedMissing_ = false;
};

}  // namespace vornix
