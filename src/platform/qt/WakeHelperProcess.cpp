/*
 * Runs the wake-up helper as a child process that lives while an alarm is armed. Arm starts it
 * with the due time as its last argument, Disarm kills it, and Finished turns its exit code into
 * the fired signal, the onRefused callback or a log line. Only the process held in process_
 * counts: Disarm cuts the signals of the one it ends, so that one reports nothing.
 */
#include "platform/qt/WakeHelperProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <string>

#include "platform/Log.h"
#include "platform/WakeHelper.h"

namespace vornix {

WakeHelperProcess::WakeHelperProcess(QStringList command, QObject* parent)
    : QObject(parent), command_(std::move(command))
{
}

WakeHelperProcess::~WakeHelperProcess()
{
    Disarm();
}

// The helper beside the program is used only if it is executable. The libexec path is returned
// unchecked, and if nothing is there, Arm's start failure logs it.
QString WakeHelperProcess::HelperPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kWakeHelperName);
    const QString beside = dir + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
    return dir + QStringLiteral("/../libexec/vornix/") + name;
}

void WakeHelperProcess::Arm(std::time_t at)
{
    // Disarming first keeps at most one helper running at a time.
    Disarm();
    if (command_.isEmpty())
        return;
    // The helper takes nothing sooner: a task due within the minute is woken
    // for a little late, and the catch-up after waking runs it.
    at = std::max(at, std::time(nullptr) + kWakeMinAheadSeconds);
    // The helper's standard error goes straight to this program's own standard error.
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        Finished(process, code, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failure to start is handled here. A crash still ends in finished, and Finished
        // ignores it.
        if (error != QProcess::FailedToStart)
            return;
        // warnedMissing_ is never reset, so a missing helper is logged once per object, not on
        // every Arm.
        if (!warnedMissing_) {
            warnedMissing_ = true;
            LogWarning(LogArea::Power, "cannot start the wake-up helper " + command_.last().toStdString() + ": " +
                                           process->errorString().toStdString());
        }
        if (process_ == process)
            process_ = nullptr;
        process->deleteLater();
    });
    process_ = process;
    // command_.first() is the program to run, the rest of command_ are its leading arguments, and
    // the due time is appended as epoch seconds. Example: {wrapper, helper} armed for T runs
    // "wrapper helper T".
    process->start(command_.first(), command_.mid(1) << QString::number(static_cast<qlonglong>(at)));
}

void WakeHelperProcess::Disarm()
{
    // process_ is cleared and the signals cut before the kill, so the killed process never reaches
    // Finished. After waiting up to one second for it, the object is deleted at once.
    QProcess* process = process_;
    if (!process)
        return;
    process_ = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(1000);
    delete process;
}

void WakeHelperProcess::Finished(QProcess* process, int exitCode, bool crashed)
{
    if (process_ == process)
        process_ = nullptr;
    // deleteLater rather than delete, because this runs inside the process's own finished signal.
    process->deleteLater();
    // A crash reports nothing; only a normal exit carries a code with a meaning.
    if (crashed)
        return;
    switch (exitCode) {
    case kWakeFired:
        emit fired();
        break;
    case kWakeNoCapability:
        if (onRefused)
            onRefused();
        break;
    case kWakeNotAllowed:
        LogWarning(LogArea::Power, "the wake-up helper serves only the user of the active local session");
        break;
    case kWakeBusy:
        LogWarning(LogArea::Power, "the wake-up helper has an alarm of this user pending already");
        break;
    default:
        LogWarning(LogArea::Power, "the wake-up helper ended with " + std::to_string(exitCode));
        break;
    }
}

}  // namespace vornix
