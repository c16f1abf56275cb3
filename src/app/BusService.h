#pragma once
// The running copy's D-Bus door to its tasks (session bus only): the task
// commands of the command line as methods, run on the window's task book
// through the same command path, and signals when a task fires and when the
// list changes.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/BusCommand.h"
#include "cli/TaskCommandRunner.h"

class QAbstractItemModel;

namespace vornix {

class TaskBook;

struct BusTaskRow {
    uint row = 0;
    bool started = false;
    QString time;
    QString popup;
};

class BusService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.example.vornix.time.Tasks")
    // What a caller sees is the interface file the program ships, every argument named.
    Q_CLASSINFO("D-Bus Introspection", ""
"  <interface name=\"com.example.vornix.time.Tasks\">\n"
"    <method name=\"List\">\n"
"      <arg name=\"tasks\" type=\"a(ubss)\" direction=\"out\"/>\n"
"    </method>\n"
"    <method name=\"Add\">\n"
"      <arg name=\"options\" type=\"a{sv}\" direction=\"in\"/>\n"
"      <arg name=\"row\" type=\"u\" direction=\"out\"/>\n"
"    </method>\n"
"    <method name=\"Start\">\n"
"      <arg name=\"rows\" type=\"au\" direction=\"in\"/>\n"
"    </method>\n"
"    <method name=\"Stop\">\n"
"      <arg name=\"rows\" type=\"au\" direction=\"in\"/>\n"
"    </method>\n"
"    <method name=\"Remove\">\n"
"      <arg name=\"rows\" type=\"au\" direction=\"in\"/>\n"
"    </method>\n"
"    <method name=\"Skip\">\n"
"      <arg name=\"position\" type=\"u\" direction=\"in\"/>\n"
"    </method>\n"
"    <method name=\"Unskip\">\n"
"      <arg name=\"position\" type=\"u\" direction=\"in\"/>\n"
"    </method>\n"
"    <method name=\"Export\">\n"
"      <arg name=\"json\" type=\"s\" direction=\"out\"/>\n"
"    </method>\n"
"    <method name=\"Import\">\n"
"      <arg name=\"json\" type=\"s\" direction=\"in\"/>\n"
"      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
"    </method>\n"
"    <method name=\"NextDue\">\n"
"      <arg name=\"when\" type=\"s\" direction=\"out\"/>\n"
"    </method>\n"
"    <signal name=\"TaskFired\">\n"
"      <arg name=\"row\" type=\"u\"/>\n"
"      <arg name=\"text\" type=\"s\"/>\n"
"    </signal>\n"
"    <signal name=\"ListChanged\"/>\n"
"  </interface>\n")
public:
    // `book` is the window's; `nextDue` the date text of the next reminder ("" when none).
    BusService(TaskBook& book, std::function<std::string()> nextDue, QObject* parent = nullptr);
    // Work of a call still under way is waited for.
    ~BusService() override;

    // Registers the object and takes the name; false (and why) when the bus refuses.
    bool Register(QDBusConnection bus, std::string& why);
    // Changes to the window's list made elsewhere (the window, the command
    // line) are told as ListChanged too, once per turn of the event loop.
    void WatchModel(QAbstractItemModel* model);

public slots:
    QList<BusTaskRow> List();
    uint Add(const QVariantMap& options);
    void Start(const QList<uint>& rows);
    void Stop(const QList<uint>& rows);
    void Remove(const QList<uint>& rows);
    void Skip(uint position);
    void Unskip(uint position);
    QString Export();
    QString Import(const QString& json);
    QString NextDue();

signals:
    void TaskFired(uint row, const QString& text);
    void ListChanged();

private:
    // A call's reply made from its command's outcome.
    using ReplyOf = std::function<QVariant(const CommandOutcome&)>;
    struct Pending;

    // Runs the command line through the same command path as a later start;
    // a refusal is the call's error reply, and ListChanged follows a
    // `changing` command that ran. A command of many steps (an import, a
    // listing or an export) is answered later, once its steps are done:
    // then nothing comes back here, and the reply is `replyOf` its outcome.
    std::optional<CommandOutcome> Run(const std::vector<std::string>& arguments, std::optional<std::string> input,
                                      bool changing, ReplyOf replyOf);
    // The call is answered later, by Answer.
    std::shared_ptr<const Pending> Delay(bool changing, ReplyOf replyOf);
    // The work of a step on the pool, then its next step on this thread.
    void Step(std::shared_ptr<const Pending> call, CommandSteps steps);
    void Answer(const Pending& call, const CommandOutcome& outcome);
    void Changed();
    void ChangedElsewhere();
    void Refuse(const std::string& name, const std::string& message);
    void Refuse(const BusError& error) { Refuse(error.name, error.message); }
    void SetRows(const char* method, const char* command, const QList<uint>& rows);

    TaskBook& book_;
    std::function<std::string()> nextDue_;
    bool inCall_ = false;         // a method's own change is told by the method
    bool changePending_ = false;  // ListChanged is on its way
    QThreadPool workers_;         // last: its work ends before the rest goes
};

}  // namespace vornix

Q_DECLARE_METATYPE(vornix::BusTaskRow)

class QDBusArgument;
// A row of List: (row, started, time, popup), signature (ubss).
QDBusArgument& operator<<(QDBusArgument& arg, const vornix::BusTaskRow& row);
const QDBusArgument& operator>>(const QDBusArgument& arg, vornix::BusTaskRow& row);
