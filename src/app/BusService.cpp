/*
 * Exposes the task commands to D-Bus callers by turning each method's arguments into a command
 * line and running it on the shared task book. Run carries every call: a command that completes at
 * once is answered with the slot's return value. A command of many steps is answered later by Step
 * and Answer, with pool work alternating with steps on this thread. ListChanged is emitted once
 * after a changing call succeeds. Model changes made by anything else are collapsed into at most
 * one queued ListChanged per turn of the event loop; inCall_ keeps a method from being announced
 * twice.
 */
#include "app/BusService.h"

#include <QAbstractItemModel>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QTimer>

#include "cli/BusCommand.h"
#include "instance/HandOver.h"
#include "tasks/TaskBook.h"

// Writes the fields in the order of the (ubss) signature; operator>> must read them in this same
// order.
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

// Keeps the bus argument limit equal to the hand-over limit, so a bus call can never pass a
// command line that a later start would refuse; changing only one of them fails to compile.
static_assert(kMaxBusArgumentBytes == kHandOverMaxArguments);

// Everything needed to reply after the slot has returned. The message and connection are captured
// while the call context is still valid.
struct BusService::Pending {
    QDBusMessage message;
    QDBusConnection bus;
    bool changing = false;
    ReplyOf replyOf;
};

namespace {

// Parses the command's text output back into rows, because a listing produces only text.
QList<BusTaskRow> TaskRowsOf(const CommandOutcome& outcome)
{
    QList<BusTaskRow> rows;
    for (const BusRow& r : ReadListRows(outcome.out))
        rows.push_back({r.row, r.started, QString::fromStdString(r.time), QString::fromStdString(r.popup)});
    return rows;
}

QString TextOf(const CommandOutcome& outcome)
{
    return QString::fromStdString(outcome.out);
}

// Trimmed so that a numeric reply such as "7\n" converts with toUInt; text that is not a number
// gives 0.
QString LineOf(const CommandOutcome& outcome)
{
    return QString::fromStdString(outcome.out).trimmed();
}

// An integer of any width, as its digits; nothing for anything else.
std::optional<std::string> NumberText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        return std::to_string(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        return std::to_string(value.toULongLong());
    default:
        return std::nullopt;
    }
}

}  // namespace

// Registering these types lets QtDBus marshal List's a(ubss) reply and the au row arguments.
BusService::BusService(TaskBook& book, std::function<std::string()> nextDue, QObject* parent)
    : QObject(parent), book_(book), nextDue_(std::move(nextDue))
{
    qDBusRegisterMetaType<BusTaskRow>();
    qDBusRegisterMetaType<QList<BusTaskRow>>();
    qDBusRegisterMetaType<QList<uint>>();
}

BusService::~BusService()
{
    // Pool work captures this and the book, so no work may outlive the object.
    workers_.waitForDone();
}

bool BusService::Register(QDBusConnection bus, std::string& why)
{
    if (!bus.isConnected()) {
        why = "没有会话总线";
        return false;
    }
    // The object is exported before the name is requested. If the name is refused, the object is
    // unregistered again, so a failed Register leaves nothing behind.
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

namespace {

CommandContext BusContext(std::optional<std::string> input)
{
    CommandContext context;
    // A caller's relative file names have no meaning here: they are refused.
    context.standardInput = std::move(input);
    context.words = OptionWords::BusKeys;
    return context;
}

}  // namespace

// Tells QtDBus not to send the automatic reply. The Pending is shared and const so that every
// queued lambda can hold it safely until Answer sends the real reply.
std::shared_ptr<const BusService::Pending> BusService::Delay(bool changing, ReplyOf replyOf)
{
    setDelayedReply(true);
    return std::make_shared<const Pending>(Pending{message(), connection(), changing, std::move(replyOf)});
}

std::optional<CommandOutcome> BusService::Run(const std::vector<std::string>& arguments,
                                              std::optional<std::string> input, bool changing, ReplyOf replyOf)
{
    const ParsedCommand parsed = ParseTaskCommand(arguments);
    if (!parsed.command) {
        Refuse(kBusErrorFailed, parsed.error);
        return std::nullopt;
    }
    const CommandContext context = BusContext(std::move(input));
    std::optional<CommandSteps> steps = LongCommandSteps(book_, *parsed.command, context);
    // Only a real bus call can be deferred. A direct call, which has no message to reply to later,
    // runs the same steps to completion right here.
    if (steps && calledFromDBus()) {
        Step(Delay(changing, std::move(replyOf)), std::move(*steps));
        return std::nullopt;
    }
    // Stops ChangedElsewhere from announcing the model signals this command causes; the one
    // ListChanged below covers them.
    inCall_ = true;
    CommandOutcome outcome =
        steps ? RunCommandSteps(book_, std::move(*steps)) : RunTaskCommand(book_, *parsed.command, context);
    inCall_ = false;
    if (const auto error = BusErrorOf(outcome)) {
        Refuse(*error);
        return std::nullopt;
    }
    if (changing)
        Changed();
    return outcome;
}

void BusService::Step(std::shared_ptr<const Pending> call, CommandSteps steps)
{
    // An outcome, or the lack of a further step, ends the chain. If there is no outcome, a default
    // CommandOutcome is answered.
    if (steps.outcome || !steps.next) {
        Answer(*call, steps.outcome.value_or(CommandOutcome{}));
        return;
    }
    // A step without work waits for the next turn of the event loop, so the
    // tick and the window run between the steps. Posted calls to a service
    // gone, or after the loop ended, are never run.
    auto after = [this, call, next = std::move(steps.next)] {
        inCall_ = true;
        CommandSteps following = next(book_);
        inCall_ = false;
        Step(call, std::move(following));
    };
    if (!steps.work) {
        QMetaObject::invokeMethod(this, std::move(after), Qt::QueuedConnection);
        return;
    }
    workers_.start([this, work = std::move(steps.work), after = std::move(after)] {
        work();
        QMetaObject::invokeMethod(this, after, Qt::QueuedConnection);
    });
}

// Errors go out as D-Bus error replies. On success, ListChanged is emitted before the reply is
// sent.
void BusService::Answer(const Pending& call, const CommandOutcome& outcome)
{
    if (const auto error = BusErrorOf(outcome)) {
        call.bus.send(call.message.createErrorReply(QString::fromStdString(error->name),
                                                    QString::fromStdString(error->message)));
        return;
    }
    if (call.changing)
        Changed();
    call.bus.send(call.message.createReply(call.replyOf(outcome)));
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
    // The first change in a turn queues the signal. Later changes in the same turn find
    // changePending_ set, so removing three rows still emits once.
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

// A direct call has no caller to refuse: it receives only the method's default return value.
void BusService::Refuse(const std::string& name, const std::string& message)
{
    if (calledFromDBus())
        sendErrorReply(QString::fromStdString(name), QString::fromStdString(message));
}

QList<BusTaskRow> BusService::List()
{
    // The replyOf lambda serves the deferred path. When the call is deferred, the empty list
    // returned here is ignored because the reply is sent later.
    const auto outcome = Run({"--list"}, std::nullopt, false,
                             [](const CommandOutcome& done) { return QVariant::fromValue(TaskRowsOf(done)); });
    return outcome ? TaskRowsOf(*outcome) : QList<BusTaskRow>();
}

uint BusService::Add(const QVariantMap& options)
{
    // Sizes first, from the message's own texts: at least a byte a character.
    std::size_t bytes = 0;
    // Each entry counts a 4-byte prefix, 3 more bytes, the key and, for text values, its character
    // count. For example, key "text" with value "hello" gives 4+3+4+5 = 16. The check runs before
    // any conversion.
    for (auto it = options.begin(); it != options.end(); ++it)
        bytes += 4 + 3 + static_cast<std::size_t>(it.key().size()) +
                 (it.value().userType() == QMetaType::QString ? static_cast<std::size_t>(it.value().toString().size())
                                                              : 0);
    if (const auto error = CheckArgumentSize(bytes)) {
        Refuse(*error);
        return 0;
    }
    std::vector<BusOption> list;
    for (auto it = options.begin(); it != options.end(); ++it) {
        BusOption o;
        o.key = it.key().toStdString();
        // Bool is tested before numbers, so a flag never becomes digits. Any value that is neither
        // text nor an integer leaves text empty.
        if (it.value().userType() == QMetaType::Bool)
            o.flag = it.value().toBool();
        else if (it.value().userType() == QMetaType::QString)
            o.text = it.value().toString().toStdString();
        else
            o.text = NumberText(it.value());
        list.push_back(std::move(o));
    }
    const BusArguments args = AddArguments(list);
    if (args.arguments.empty()) {
        Refuse(kBusErrorFailed, args.error);
        return 0;
    }
    // The count is repeated on the final command line: each argument is 4 plus its UTF-8 bytes, so
    // "--add","x" counts 9+5 = 14.
    bytes = 0;
    for (const std::string& a : args.arguments)
        bytes += 4 + a.size();
    if (const auto error = CheckArgumentSize(bytes)) {
        Refuse(*error);
        return 0;
    }
    const auto outcome = Run(args.arguments, std::nullopt, true, [](const CommandOutcome& done) {
        return QVariant::fromValue(LineOf(done).toUInt());
    });
    // The new row is the number on the first line of output; 0 means refused or deferred.
    return outcome ? LineOf(*outcome).toUInt() : 0;
}

void BusService::SetRows(const char* method, const char* command, const QList<uint>& rows)
{
    if (const auto error = CheckRowArguments(method, std::span<const std::uint32_t>(rows.constData(), rows.size()))) {
        Refuse(*error);
        return;
    }
    // The method name is passed only for the checks; nothing is sent back, since an empty replyOf
    // is given.
    Run(RowArguments(command, std::vector<std::uint32_t>(rows.begin(), rows.end())), std::nullopt, true, {});
}

void BusService::Start(const QList<uint>& rows)
{
    SetRows("Start", "--start", rows);
}

void BusService::Stop(const QList<uint>& rows)
{
    SetRows("Stop", "--stop", rows);
}

void BusService::Remove(const QList<uint>& rows)
{
    SetRows("Remove", "--remove", rows);
}

void BusService::Skip(uint position)
{
    Run(RowArguments("--skip", std::vector<std::uint32_t>{position}), std::nullopt, true, {});
}

void BusService::Unskip(uint position)
{
    Run(RowArguments("--unskip", std::vector<std::uint32_t>{position}), std::nullopt, true, {});
}

QString BusService::Export()
{
    const auto outcome =
        Run({"--export", "-"}, std::nullopt, false, [](const CommandOutcome& done) { return QVariant(TextOf(done)); });
    return outcome ? TextOf(*outcome) : QString();
}

QString BusService::Import(const QString& json)
{
    // Never more bytes than characters: a text too long is refused before it is converted.
    if (const auto error = CheckImportSize(static_cast<std::size_t>(json.size()))) {
        Refuse(*error);
        return {};
    }
    const auto reply = [](const CommandOutcome& done) { return QVariant(LineOf(done)); };
    // Over the bus the import is deferred. The string holding the bytes is shared between the pool
    // work that fills it and the next step that reads it.
    if (calledFromDBus()) {
        // Converting 16 MiB takes a while: that too is done off this thread,
        // then the import's own steps follow.
        auto bytes = std::make_shared<std::string>();
        CommandSteps steps;
        steps.work = [json, bytes] { *bytes = json.toStdString(); };
        steps.next = [bytes](TaskBook& book) {
            // The check is repeated on the UTF-8 bytes, which may exceed the character count: 1000
            // CJK characters become 3000 bytes.
            if (const auto error = CheckImportSize(bytes->size()))
                return CommandSteps::Done({kCommandFailed, {}, error->message + "\n"});
            const TaskCommand import = *ParseTaskCommand({"--import", "-"}).command;
            const CommandContext context = BusContext(std::move(*bytes));
            std::optional<CommandSteps> next = LongCommandSteps(book, import, context);
            // If the import has steps of its own they follow; otherwise its single outcome ends
            // the chain.
            return next ? std::move(*next) : CommandSteps::Done(RunTaskCommand(book, import, context));
        };
        Step(Delay(true, reply), std::move(steps));
        return {};
    }
    // The direct path converts synchronously and repeats the same byte check before running.
    std::string bytes = json.toStdString();
    if (const auto error = CheckImportSize(bytes.size())) {
        Refuse(*error);
        return {};
    }
    const auto outcome = Run({"--import", "-"}, std::move(bytes), true, reply);
    return outcome ? LineOf(*outcome) : QString();
}

QString BusService::NextDue()
{
    // Without a callback the answer is an empty string.
    return nextDue_ ? QString::fromStdString(nextDue_()) : QString();
}

}  // namespace vornix
