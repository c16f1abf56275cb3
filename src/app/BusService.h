#pragma once
// The running copy's D-Bus door to its tasks (session bus only): the task
// commands of the command line as methods, run on the window's task book
// through the same command path, and signals when a task fires and when the
// list changes.
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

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
public:
    // `book` is the window's; `nextDue` the date text of the next reminder ("" when none).
    BusService(TaskBook& book, std::function<std::string()> nextDue, QObject* parent = nullptr);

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
    // Runs the command line; a refusal is the call's error reply.
    std::optional<CommandOutcome> Run(const std::vector<std::string>& arguments,
                                      std::optional<std::string> input = std::nullopt);
    void Changed();
    void ChangedElsewhere();
    void Refuse(const std::string& name, const std::string& message);

    TaskBook& book_;
    std::function<std::string()> nextDue_;
    bool inCall_ = false;         // a method's own change is told by the method
    bool changePending_ = false;  // ListChanged is on its way
};

}  // namespace vornix

Q_DECLARE_METATYPE(vornix::BusTaskRow)

class QDBusArgument;
// A row of List: (row, started, time, popup), signature (ubss).
QDBusArgument& operator<<(QDBusArgument& arg, const vornix::BusTaskRow& row);
const QDBusArgument& operator>>(const QDBusArgument& arg, vornix::BusTaskRow& row);
