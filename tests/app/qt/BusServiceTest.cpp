/*
 * Tests the bus service that puts the running program's task book on a private session bus. Each
 * test seeds a started daily 09:00 task and a stopped 60-second countdown, starts the harness,
 * registers a BusService on the private bus, and calls methods from a second client connection
 * while SpinUntil runs the event loop until each reply arrives. The checks cover each method's
 * effect on the window's own book, how often ListChanged fires, refusal texts that match the
 * command line, the integer types accepted for close, imports that join in slices, and
 * introspection against the shipped interface file.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QXmlStreamReader>

#include <functional>

#include "app/BusService.h"
#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/qt/AppHarness.h"
#include "cli/BusCommand.h"
#include "cli/TaskJson.h"
#include "tasks/TaskRecord.h"
#include "fakes/qt/SpinUntil.h"
#include "platform/qt/PrivateSessionBus.h"

namespace vornix::test {
namespace {

class BusDoor : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // The private bus starts first; if none can be launched, the whole test is skipped with
        // the reason rather than failed.
        bus_ = PrivateSessionBus::Start(QStringLiteral("vornix-bus-door"), &why);
        if (!bus_)
            GTEST_SKIP() << why.toStdString();
        // These two tasks become bus rows 1 and 2; later checks rely on a count of 2 meaning
        // nothing changed.
        h_.Seed({MakeTask(true, true, true, "每天 09:00:00", "开会"), MakeTask(false, false, false, "倒计时 60 (1 分)")});
        ASSERT_TRUE(h_.Start());
        // The service is built on the harness's own book, so bus changes show in the window; the
        // lambda fixes the NextDue answer so it can be compared exactly.
        service_ = std::make_unique<BusService>(h_.app->Book(), [] { return std::string("2024年1月1日8时5分"); });
        std::string refused;
        ASSERT_TRUE(service_->Register(bus_->connection(), refused)) << refused;
        // A second connection to the same bus acts as an outside client, so each call travels over
        // the bus to the registered service.
        client_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("vornix-bus-client"));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override
    {
        // client_ is set only once SetUp gets past the skip and the start, so it must be checked
        // here.
        if (client_)
            QDBusConnection::disconnectFromBus(client_->name());
        // The service is dropped before the harness stops the program, because it was built on the
        // program's book.
        service_.reset();
        h_.Stop();
    }

    // Calls a method from another connection while the program's loop runs.
    QDBusMessage Call(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(kBusName), QString::fromUtf8(kBusPath),
                                                           QString::fromUtf8(kBusInterface), method);
        call.setArguments(args);
        // The call is asynchronous so that SpinUntil can keep turning the event loop in which the
        // service handles it.
        QDBusPendingCall pending = client_->asyncCall(call, 10000);
        SpinUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    std::vector<BusRow> Rows()
    {
        // A reply that is not a normal reply yields an empty vector, so comparisons fail instead
        // of reading a missing argument.
        const QDBusMessage reply = Call(QStringLiteral("List"));
        std::vector<BusRow> rows;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return rows;
        // The first argument holds the array as a QDBusArgument; it is streamed out one BusTaskRow
        // at a time and converted to a BusRow.
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            BusTaskRow r;
            arg >> r;
            rows.push_back({r.row, r.started, r.time.toStdString(), r.popup.toStdString()});
        }
        arg.endArray();
        return rows;
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    AppHarness h_;
    std::unique_ptr<BusService> service_;
    std::optional<QDBusConnection> client_;
};

// Bundles row numbers as a QList<uint> in a QVariant, the shape the row-taking methods are sent.
QVariant RowList(std::initializer_list<uint> rows)
{
    return QVariant::fromValue(QList<uint>(rows));
}

// Each step runs on the state the previous step left, so the expected row numbers and counts build
// on one another.
TEST_F(BusDoor, EveryMethodRunsOnTheWindowsTasks)
{
    QSignalSpy changed(service_.get(), &BusService::ListChanged);
    // Bus rows count from 1. The seeded countdown has no popup, so its popup comes back empty.
    EXPECT_EQ(Rows(), (std::vector<BusRow>{{1, true, "每天 09:00:00", "开会"}, {2, false, "倒计时 60 (1 分)", ""}}));

    // Add takes its options as a string-keyed map, here a relative "in" time. Its reply is the new
    // task's row: 3, after the two seeded tasks.
    QVariantMap add{{QStringLiteral("in"), QStringLiteral("90m")},
                    {QStringLiteral("popup"), QStringLiteral("喝水")},
                    {QStringLiteral("loop"), true}};
    QDBusMessage reply = Call(QStringLiteral("Add"), {add});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).toUInt(), 3u);
    EXPECT_EQ(h_.app->Book().Count(), 3) << "the window's own book";

    // Stopping rows 1 and 3 and starting row 2 flips every state, so the expected pattern becomes
    // false, true, false.
    EXPECT_EQ(Call(QStringLiteral("Stop"), {RowList({1, 3})}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call(QStringLiteral("Start"), {RowList({2})}).type(), QDBusMessage::ReplyMessage);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].started);
    EXPECT_TRUE(rows[1].started);
    EXPECT_FALSE(rows[2].started);
    EXPECT_EQ(rows[2].popup, "喝水");

    // The exported JSON of all three tasks is kept so it can be re-imported; finding 喝水 in it
    // shows the added task was included.
    reply = Call(QStringLiteral("Export"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QString json = reply.arguments().at(0).toString();
    EXPECT_TRUE(json.contains(QStringLiteral("喝水")));

    // Removing rows 1 and 2 leaves one task. Importing the three exported tasks appends them as
    // rows 2 to 4, for a count of 4.
    EXPECT_EQ(Call(QStringLiteral("Remove"), {RowList({1, 2})}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(h_.app->Book().Count(), 1);
    reply = Call(QStringLiteral("Import"), {json});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).toString(), QStringLiteral("导入了 3 个任务（第 2 至 4 行）"));
    EXPECT_EQ(h_.app->Book().Count(), 4);

    reply = Call(QStringLiteral("NextDue"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().at(0).toString(), QStringLiteral("2024年1月1日8时5分"));

    // Export, List and NextDue change nothing, so only the five changing calls are counted.
    EXPECT_EQ(changed.count(), 5) << "add, stop, start, remove, import";
}

// Scripts watching the list hear of changes made in the window or through
// the command line too, once per burst, and of their own calls just once.
TEST_F(BusDoor, ListChangedAlsoForChangesFromElsewhere)
{
    // Watching the window's model lets changes made straight on the book, not through the bus,
    // raise the signal too.
    service_->WatchModel(h_.app->Window()->Model());
    QSignalSpy changed(service_.get(), &BusService::ListChanged);
    // Book positions here count from 0, unlike bus rows. Both changes happen before the loop runs.
    ASSERT_TRUE(h_.app->Book().SetStarted(1, true));
    ASSERT_TRUE(h_.app->Book().SetStarted(0, false));
    // Waits up to 2000 ms for the first signal. The extra processEvents then gives any second
    // signal a chance to arrive before the count is checked.
    ASSERT_TRUE(SpinUntil([&] { return changed.count() > 0; }, 2000)) << "a change in the window is told";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(changed.count(), 1) << "two changes in one turn of the loop are one signal";

    changed.clear();
    // Stop on row 2 changes the watched model as well as going through the bus; a count of 1 shows
    // the two paths do not both signal.
    EXPECT_EQ(Call(QStringLiteral("Stop"), {RowList({2})}).type(), QDBusMessage::ReplyMessage);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(changed.count(), 1) << "a call's own change is told once";
}

// One refused call: the label names the test, and the arguments are built on demand. A null
// message means the expected text is taken from the command line at run time.
struct RefusalCase {
    const char* label;
    const char* method;
    std::function<QVariantList()> args;
    const char* error;
    const char* message;
};

// Lets gtest print a case by its label.
std::ostream& operator<<(std::ostream& os, const RefusalCase& c)
{
    return os << c.label;
}

class BusRefusal : public BusDoor, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BusRefusal, SameRefusalAsTheCommandLine)
{
    QSignalSpy changed(service_.get(), &BusService::ListChanged);
    const RefusalCase& c = GetParam();
    std::string message = c.message ? c.message : "";
    // The expected text is what the command line reports for importing "not json" from standard
    // input, with its final character dropped.
    if (!c.message) {
        // What the command line says for the same input.
        CommandContext context;
        context.standardInput = "not json";
        message = RunTaskCommandLine(h_.app->Book(), {"--import", "-"}, context).err;
        ASSERT_FALSE(message.empty());
        message.pop_back();
    }
    const QDBusMessage reply = Call(QString::fromUtf8(c.method), c.args());
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), c.error);
    EXPECT_EQ(reply.errorMessage().toStdString(), message);
    // A refused call must leave the two seeded tasks untouched and raise no ListChanged.
    EXPECT_EQ(h_.app->Book().Count(), 2) << "nothing changed";
    EXPECT_EQ(changed.count(), 0);
}

// Byte sizes behind the limit cases: 6,000,000 copies of U+4E00 stay under 16,777,216 in
// characters but take three UTF-8 bytes each, 18,000,000 bytes. 300,000 row numbers at four bytes
// per uint come to 1,200,000, over 1,048,576.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusRefusal,
    ::testing::Values(
        RefusalCase{"RowPastTheEnd", "Start", [] { return QVariantList{RowList({9})}; }, kBusErrorFailed,
                    "没有第 9 行（共 2 个任务）"},
        RefusalCase{"RowZero", "Remove", [] { return QVariantList{RowList({0})}; }, kBusErrorFailed,
                    "行号“0”应为 1 起的整数"},
        RefusalCase{"NoRows", "Stop", [] { return QVariantList{RowList({})}; }, kBusErrorFailed,
                    "Stop 需要至少一个行号"},
        RefusalCase{"UnknownOption", "Add",
                    [] { return QVariantList{QVariantMap{{QStringLiteral("colour"), QStringLiteral("red")}}}; },
                    kBusErrorFailed,
                    "未知的键“colour”（可用的键：time、in、every-day、popup、audio、open、visit、close、notes、forced、loop、"
                    "stopped）"},
        RefusalCase{"ValueOnAFlag", "Add",
                    [] {
                        // A flag key needs a real boolean: the string "yes" here and the number 1
                        // in the next case are both refused.
                        return QVariantList{QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")},
                                                        {QStringLiteral("loop"), QStringLiteral("yes")}}};
                    },
                    kBusErrorFailed, "loop 的值应为真假值"},
        RefusalCase{"NumberOnAFlag", "Add",
                    [] {
                        return QVariantList{
                            QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")}, {QStringLiteral("loop"), 1}}};
                    },
                    kBusErrorFailed, "loop 的值应为真假值"},
        RefusalCase{"NoSchedule", "Add",
                    [] { return QVariantList{QVariantMap{{QStringLiteral("popup"), QStringLiteral("喝水")}}}; },
                    kBusErrorFailed, "Add 需要 time、in 或 every-day 中的一个"},
        RefusalCase{"CloseOutOfRange", "Add",
                    [] {
                        // 9 falls outside the six close actions numbered 1 to 6.
                        return QVariantList{
                            QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")}, {QStringLiteral("close"), 9}}};
                    },
                    kBusErrorFailed, "close 应为 1 到 6（1 关机 2 重启 3 注销 4 休眠 5 冬眠 6 关灯）"},
        RefusalCase{"RelativeAudio", "Add",
                    [] {
                        // A bare file name is refused because the call gives no folder to resolve
                        // it against.
                        return QVariantList{QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")},
                                                        {QStringLiteral("audio"), QStringLiteral("ding.wav")}}};
                    },
                    kBusErrorFailed, "文件名“ding.wav”是相对路径，但不知道从哪个文件夹算起"},
        RefusalCase{"TextOverTheLimit", "Add",
                    [] {
                        // 1,100,000 ASCII characters, one byte each, exceed the 1,048,576-byte
                        // argument limit.
                        return QVariantList{QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")},
                                                        {QStringLiteral("notes"), QString(1100000, QLatin1Char('a'))}}};
                    },
                    kBusErrorFailed, "参数太长（最多 1048576 字节）"},
        // Within the limit in characters, over it in bytes.
        RefusalCase{"ImportBytesOverTheLimit", "Import",
                    [] { return QVariantList{QString(6'000'000, QChar(0x4E00))}; }, kBusErrorFailed,
                    "标准输入太大（最多 16777216 字节）"},
        RefusalCase{"ImportCharactersOverTheLimit", "Import",
                    [] { return QVariantList{QString(kMaxImportBytes + 1, QLatin1Char(' '))}; }, kBusErrorFailed,
                    "标准输入太大（最多 16777216 字节）"},
        RefusalCase{"RowsOverTheLimit", "Remove",
                    [] { return QVariantList{QVariant::fromValue(QList<uint>(300000, 1u))}; }, kBusErrorFailed,
                    "参数太长（最多 1048576 字节）"},
        RefusalCase{"NotJson", "Import", [] { return QVariantList{QStringLiteral("not json")}; }, kBusErrorFailed,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A close action may come as a number of any integer type, as on the command line.
struct CloseNumberCase {
    const char* label;
    // Any QVariant, to try the integer widths and a numeric string.
    QVariant close;
};

std::ostream& operator<<(std::ostream& os, const CloseNumberCase& c)
{
    return os << c.label;
}

class CloseAsNumber : public BusDoor, public ::testing::WithParamInterface<CloseNumberCase> {};

TEST_P(CloseAsNumber, IsTheCloseAction)
{
    // Close 6 is expected to select CloseActionList()[5], so close numbers are 1-based indexes
    // into that list.
    const QDBusMessage reply =
        Call(QStringLiteral("Add"), {QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")},
                                                 {QStringLiteral("close"), GetParam().close}}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Two seeded tasks plus the new one; the new task sits at book position 2.
    ASSERT_EQ(h_.app->Book().Count(), 3);
    EXPECT_EQ(h_.app->Book().Task(2).close, CloseActionList()[5]);
}

INSTANTIATE_TEST_SUITE_P(
    Types, CloseAsNumber,
    ::testing::Values(CloseNumberCase{"Int32", QVariant(6)}, CloseNumberCase{"Uint32", QVariant(6u)},
                      CloseNumberCase{"Int64", QVariant(qlonglong(6))}, CloseNumberCase{"Uint64", QVariant(qulonglong(6))},
                      CloseNumberCase{"Int16", QVariant::fromValue(short(6))},
                      CloseNumberCase{"Uint16", QVariant::fromValue(ushort(6))},
                      CloseNumberCase{"Byte", QVariant::fromValue(uchar(6))},
                      CloseNumberCase{"Text", QVariant(QStringLiteral("6"))}),
    [](const auto& info) { return std::string(info.param.label); });

// A started, fixed-point, looping task due at 10:00 each day, with the given popup.
TimeTask Daily(const std::string& popup)
{
    return MakeTask(true, true, true, "每天 10:00:00", popup);
}

// A big import joins the window's list a slice at a time, so the window and
// the tick run in between; its reply comes once every row is in.
TEST_F(BusDoor, ImportJoinsTheListInSlices)
{
    // Records the size of each rowsInserted burst, to show the import arrived in several pieces.
    std::vector<int> inserted;
    QObject::connect(h_.app->Window()->Model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.push_back(last - first + 1); });
    // Two full slices plus 100 force at least three slices. The expected 4100 in the reply implies
    // a slice of 2000, and rows 3 to 4102 follow the two seeded tasks.
    const int n = 2 * TaskBook::kAddingSlice + 100;
    const QString json = QString::fromStdString(ExportToJson(std::vector<TimeTask>(n, Daily("新"))));
    const QDBusMessage reply = Call(QStringLiteral("Import"), {json});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).toString(), QStringLiteral("导入了 4100 个任务（第 3 至 4102 行）"));
    EXPECT_EQ(h_.app->Book().Count(), 2 + n);
    // At least three bursts, none larger than a slice, must add up to all n rows.
    ASSERT_GE(inserted.size(), 3u);
    int total = 0;
    for (int rows : inserted) {
        EXPECT_LE(rows, TaskBook::kAddingSlice);
        total += rows;
    }
    EXPECT_EQ(total, n);
}

// Listings asked while an import joins the list show it before or after, never part of it.
TEST_F(BusDoor, ListDuringAnImportShowsItWholeOrNotAtAll)
{
    const auto before = Rows();
    // Three slices leave several points at which a listing could land part way through.
    const int n = 3 * TaskBook::kAddingSlice;
    const QString json = QString::fromStdString(ExportToJson(std::vector<TimeTask>(n, Daily("新"))));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(kBusName), QString::fromUtf8(kBusPath),
                                                       QString::fromUtf8(kBusInterface), QStringLiteral("Import"));
    call.setArguments({json});
    // The import is left pending, with a 30 s timeout, so listings can be sent while it runs.
    QDBusPendingCall import = client_->asyncCall(call, 30000);
    // Waits until the import has begun filling the book, or has already finished, so the listings
    // below overlap it.
    ASSERT_TRUE(SpinUntil([&] { return h_.app->Book().Count() > 2 || import.isFinished(); }));
    std::vector<std::size_t> seen;
    // Each Rows() call spins the loop, which lets the import advance between listings; every size
    // seen must be the old size or the old size plus n.
    while (!import.isFinished()) {
        const auto rows = Rows();
        seen.push_back(rows.size());
        // A listing at the old size must also match the old rows exactly, not merely have the same
        // count.
        if (rows.size() == before.size()) {
            EXPECT_EQ(rows, before);
        }
    }
    ASSERT_EQ(import.reply().type(), QDBusMessage::ReplyMessage) << import.reply().errorMessage().toStdString();
    for (std::size_t size : seen)
        EXPECT_TRUE(size == before.size() || size == before.size() + static_cast<std::size_t>(n)) << size;
    EXPECT_EQ(Rows().size(), before.size() + static_cast<std::size_t>(n));
}

// Every method's arguments as (name, type, direction), from an introspection text.
std::vector<std::string> InterfaceArgs(const QString& xml)
{
    std::vector<std::string> out;
    QXmlStreamReader reader(xml);
    // inside is true only between the start and end tags of the interface named kBusInterface;
    // other interfaces in the text are ignored.
    bool inside = false;
    QString member;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            inside = reader.attributes().value(QLatin1String("name")) == QLatin1String(kBusInterface);
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inside = false;
        } else if (inside && reader.isStartElement() &&
                   (reader.name() == QLatin1String("method") || reader.name() == QLatin1String("signal"))) {
            // Remembers the current method or signal, so the arg elements that follow are credited
            // to it.
            member = reader.attributes().value(QLatin1String("name")).toString();
        } else if (inside && reader.isStartElement() && reader.name() == QLatin1String("arg")) {
            const auto a = reader.attributes();
            // Each argument becomes "member name type direction"; an arg without a direction
            // attribute gets an empty last field.
            out.push_back((member + QLatin1Char(' ') + a.value(QLatin1String("name")).toString() + QLatin1Char(' ') +
                           a.value(QLatin1String("type")).toString() + QLatin1Char(' ') +
                           a.value(QLatin1String("direction")).toString())
                              .toStdString());
        }
    }
    return out;
}

// What the running copy says of itself is the interface file it ships.
TEST_F(BusDoor, IntrospectionNamesEveryArgumentAsTheShippedFile)
{
    // The shipped file is found relative to the VORNIX_TEST_DATA folder.
    QFile shipped(QString::fromLocal8Bit(qgetenv("VORNIX_TEST_DATA")) +
                  QStringLiteral("/../../dist/com.example.vornix.time.Tasks.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
    const auto expected = InterfaceArgs(QString::fromUtf8(shipped.readAll()));
    // Requires at least 12 arguments, so an empty or unparsed file cannot pass by matching an
    // empty list.
    ASSERT_GE(expected.size(), 12u);

    // Asks the standard Introspectable interface at the service's path. Comparing the ordered
    // lists checks names, types, directions and order together.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(kBusName), QString::fromUtf8(kBusPath),
                                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                       QStringLiteral("Introspect"));
    QDBusPendingCall pending = client_->asyncCall(call, 10000);
    SpinUntil([&] { return pending.isFinished(); });
    ASSERT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(InterfaceArgs(pending.reply().arguments().at(0).toString()), expected);
}

// Skip and Unskip act on the window's task, as --skip and --unskip do; a
// timer has no time to skip and is refused with the command line's words.
TEST_F(BusDoor, SkipAndUnskipHoldTheWindowsTask)
{
    // Each step names the method, the row sent, whether task 1 is held afterwards, and the
    // expected refusal text, or null for success.
    const struct {
        const char* method;
        uint position;
        bool skipped;  // task 1 held afterwards
        const char* error;
    } steps[] = {
        {"Skip", 1, true, nullptr},
        {"Unskip", 1, false, nullptr},
        {"Skip", 2, false, "第 2 行不是按时刻触发的任务"},
        {"Skip", 9, false, "没有第 9 行（共 2 个任务）"},
    };
    for (const auto& step : steps) {
        // The row goes as a uint, not wrapped in a list: these methods take a single row.
        const QDBusMessage reply = Call(QString::fromUtf8(step.method), {QVariant::fromValue(step.position)});
        if (step.error) {
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << step.method;
            EXPECT_EQ(reply.errorMessage().toStdString(), step.error);
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
        // INT64_MIN in skippedThroughLocalSecond means not skipped. Task 1 is checked after every
        // step, so refused steps must leave it unskipped.
        EXPECT_EQ(h_.app->Book().State(0).skippedThroughLocalSecond != INT64_MIN, step.skipped) << step.method;
    }
}

}  // namespace
}  // namespace vornix::test
