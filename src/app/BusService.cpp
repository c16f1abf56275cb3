#include "app/BusService.h"

#include <QAbstractItemModel>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDir>
#include <QTimer>

#include "cli/BusCommand.h"
#include "tasks/TaskBook.h"

QDBusArgument& operator<<(QDBusArgument& arg, const vornix::BusTaskRow& row)
{
    arg.beginStructure();
    arg << row.row << row.started << row.time << row.popup;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, vornix::BusTaskRow& row)
{
    arg.beginStructure();
    arg >> row.row >> row.started >> row.time >> row.popup;
    arg.endStructure();
    return arg;
}

namespace vornix {

namespace {

std::vector<std::uint32_t> RowsOf(const QList<uint>& rows)
{
    return std::vector<std::uint32_t>(rows.begin(), rows.end());
}

}  // namespace

BusService::BusService(TaskBook& book, std::function<std::string()> nextDue, QObject* parent)
    : QObject(parent), book_(book), nextDue_(std::move(nextDue))
{
    qDBusRegisterMetaType<BusTaskRow>();
    qDBusRegisterMetaType<QList<BusTaskRow>>();
    qDBusRegisterMetaType<QList<uint>>();
}

bool BusService::Register(QDBusConnection bus, std::string& why)
{
    if (!bus.isConnected()) {
        why = "没有会话总线";
        return false;
    }
    if (!bus.registerObject(QString::fromUtf8(kBusPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        why = bus.lastError().message().toStdString();
        return false;
    }
    // Another copy on another data folder keeps the name; this one goes without.
    const auto reply = bus.interface()->registerService(QString::fromUtf8(kBusName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QString::fromUtf8(kBusPath));
        why = reply.isValid() ? "名称已被占用" : reply.error().message().toStdString();
        return false;
    }
    return true;
}

std::optional<CommandOutcome> BusService::Run(const std::vector<std::string>& arguments,
                                              std::optional<std::string> input)
{
    CommandContext context;
    // A caller's relative file names have no meaning here: only absolute ones work.
    context.workingDirectory = "/";
    context.standardInput = std::move(input);
    inCall_ = true;
    CommandOutcome outcome = RunTaskCommandLine(book_, arguments, context);
    inCall_ = false;
    if (const auto error = BusErrorOf(outcome)) {
        Refuse(error->name, error->message);
        return std::nullopt;
    }
    return outcome;
}

void BusService::WatchModel(QAbstractItemModel* model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &BusService::ChangedElsewhere);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BusService::ChangedElsewhere);
    connect(model, &QAbstractItemModel::rowsMoved, this, &BusService::ChangedElsewhere);
    connect(model, &QAbstractItemModel::modelReset, this, &BusService::ChangedElsewhere);
    connect(model, &QAbstractItemModel::dataChanged, this, &BusService::ChangedElsewhere);
}

void BusService::ChangedElsewhere()
{
    if (inCall_ || changePending_)
        return;
    changePending_ = true;
    QTimer::singleShot(0, this, [this] {
        changePending_ = false;
        emit ListChanged();
    });
}

void BusService::Changed()
{
    // The window's list follows the book by itself.
    emit ListChanged();
}

void BusService::Refuse(const std::string& name, const std::string& message)
{
    if (calledFromDBus())
        sendErrorReply(QString::fromStdString(name), QString::fromStdString(message));
}

QList<BusTaskRow> BusService::List()
{
    QList<BusTaskRow> rows;
    const auto outcome = Run({"--list"});
    if (!outcome)
        return rows;
    for (const BusRow& r : ReadListRows(outcome->out))
        rows.push_back({r.row, r.started, QString::fromStdString(r.time), QString::fromStdString(r.popup)});
    return rows;
}

uint BusService::Add(const QVariantMap& options)
{
    std::vector<BusOption> list;
    for (auto it = options.begin(); it != options.end(); ++it) {
        BusOption o;
        o.key = it.key().toStdString();
        if (it.value().userType() == QMetaType::Bool)
            o.flag = it.value().toBool();
        else if (it.value().userType() == QMetaType::QString)
            o.text = it.value().toString().toStdString();
        list.push_back(std::move(o));
    }
    const BusArguments args = AddArguments(list);
    if (args.arguments.empty()) {
        Refuse(kBusErrorFailed, args.error);
        return 0;
    }
    const auto outcome = Run(args.arguments);
    if (!outcome)
        return 0;
    Changed();
    return QString::fromStdString(outcome->out).trimmed().toUInt();
}

void BusService::Start(const QList<uint>& rows)
{
    if (Run(RowArguments("--start", RowsOf(rows))))
        Changed();
}

void BusService::Stop(const QList<uint>& rows)
{
    if (Run(RowArguments("--stop", RowsOf(rows))))
        Changed();
}

void BusService::Remove(const QList<uint>& rows)
{
    if (Run(RowArguments("--remove", RowsOf(rows))))
        Changed();
}

void BusService::Skip(uint position)
{
    if (Run(RowArguments("--skip", RowsOf({position}))))
        Changed();
}

void BusService::Unskip(uint position)
{
    if (Run(RowArguments("--unskip", RowsOf({position}))))
        Changed();
}

QString BusService::Export()
{
    const auto outcome = Run({"--export", "-"});
    return outcome ? QString::fromStdString(outcome->out) : QString();
}

QString BusService::Import(const QString& json)
{
    std::string bytes = json.toStdString();
    if (const auto error = CheckImportSize(bytes.size())) {
        Refuse(error->name, error->message);
        return {};
    }
    const auto outcome = Run({"--import", "-"}, std::move(bytes));
    if (!outcome)
        return {};
    Changed();
    return QString::fromStdString(outcome->out).trimmed();
}

QString BusService::NextDue()
{
    return nextDue_ ? QString::fromStdString(nextDue_()) : QString();
}

}  // namespace vornix
