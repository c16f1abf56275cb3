#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>

#include "app/BusService.h"
#include "app/MainWindow.h"
#include "app/TaskListModel.h"
#include "app/qt/AppHarness.h"
#include "cli/BusCommand.h"
#include "fakes/qt/SpinUntil.h"
#include "platform/qt/PrivateSessionBus.h"

namespace vornix::test {
namespace {

class BusDoor : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        bus_ = PrivateSessionBus::Start(QStringLiteral("vornix-bus-door"), &why);
        if (!bus_)
            GTEST_SKIP() << why.toStdString();
        h_.Seed({MakeTask(true, true, true, "每天 09:00:00", "开会"), MakeTask(false, false, false, "倒计时 60 (1 分)")});
        ASSERT_TRUE(h_.Start());
        service_ = std::make_unique<BusService>(h_.app->Book(), [] { return std::string("2024年1月1日8时5分"); });
        std::string refused;
        ASSERT_TRUE(service_->Register(bus_->connection(), refused)) << refused;
        client_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("vornix-bus-client"));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override
    {
        if (client_)
            QDBusConnection::disconnectFromBus(client_->name());
        service_.reset();
        h_.Stop();
    }

    // Calls a method from another connection while the program's loop runs.
    QDBusMessage Call(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(kBusName), QString::fromUtf8(kBusPath),
                                                           QString::fromUtf8(kBusInterface), method);
        call.setArguments(args);
        QDBusPendingCall pending = client_->asyncCall(call, 10000);
        SpinUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    std::vector<BusRow> Rows()
    {
        const QDBusMessage reply = Call(QStringLiteral("List"));
        std::vector<BusRow> rows;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return rows;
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

QVariant RowList(std::initializer_list<uint> rows)
{
    return QVariant::fromValue(QList<uint>(rows));
}

TEST_F(BusDoor, EveryMethodRunsOnTheWindowsTasks)
{
    QSignalSpy changed(service_.get(), &BusService::ListChanged);
    EXPECT_EQ(Rows(), (std::vector<BusRow>{{1, true, "每天 09:00:00", "开会"}, {2, false, "倒计时 60 (1 分)", ""}}));

    QVariantMap add{{QStringLiteral("in"), QStringLiteral("90m")},
                    {QStringLiteral("popup"), QStringLiteral("喝水")},
                    {QStringLiteral("loop"), true}};
    QDBusMessage reply = Call(QStringLiteral("Add"), {add});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).toUInt(), 3u);
    EXPECT_EQ(h_.app->Book().Count(), 3) << "the window's own book";

    EXPECT_EQ(Call(QStringLiteral("Stop"), {RowList({1, 3})}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call(QStringLiteral("Start"), {RowList({2})}).type(), QDBusMessage::ReplyMessage);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].started);
    EXPECT_TRUE(rows[1].started);
    EXPECT_FALSE(rows[2].started);
    EXPECT_EQ(rows[2].popup, "喝水");

    reply = Call(QStringLiteral("Export"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QString json = reply.arguments().at(0).toString();
    EXPECT_TRUE(json.contains(QStringLiteral("喝水")));

    EXPECT_EQ(Call(QStringLiteral("Remove"), {RowList({1, 2})}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(h_.app->Book().Count(), 1);
    reply = Call(QStringLiteral("Import"), {json});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).toString(), QStringLiteral("导入了 3 个任务（第 2 至 4 行）"));
    EXPECT_EQ(h_.app->Book().Count(), 4);

    reply = Call(QStringLiteral("NextDue"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().at(0).toString(), QStringLiteral("2024年1月1日8时5分"));

    EXPECT_EQ(changed.count(), 5) << "add, stop, start, remove, import";
}

// Scripts watching the list hear of changes made in the window or through
// the command line too, once per burst, and of their own calls just once.
TEST_F(BusDoor, ListChangedAlsoForChangesFromElsewhere)
{
    service_->WatchModel(h_.app->Window()->Model());
    QSignalSpy changed(service_.get(), &BusService::ListChanged);
    ASSERT_TRUE(h_.app->Book().SetStarted(1, true));
    ASSERT_TRUE(h_.app->Book().SetStarted(0, false));
    ASSERT_TRUE(SpinUntil([&] { return changed.count() > 0; }, 2000)) << "a change in the window is told";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(changed.count(), 1) << "two changes in one turn of the loop are one signal";

    changed.clear();
    EXPECT_EQ(Call(QStringLiteral("Stop"), {RowList({2})}).type(), QDBusMessage::ReplyMessage);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(changed.count(), 1) << "a call's own change is told once";
}

struct RefusalCase {
    const char* label;
    const char* method;
    std::function<QVariantList()> args;
    const char* error;
    const char* message;
};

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
    EXPECT_EQ(h_.app->Book().Count(), 2) << "nothing changed";
    EXPECT_EQ(changed.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusRefusal,
    ::testing::Values(
        RefusalCase{"RowPastTheEnd", "Start", [] { return QVariantList{RowList({9})}; }, kBusErrorFailed,
                    "没有第 9 行（共 2 个任务）"},
        RefusalCase{"RowZero", "Remove", [] { return QVariantList{RowList({0})}; }, kBusErrorFailed,
                    "行号“0”应为 1 起的整数"},
        RefusalCase{"NoRows", "Stop", [] { return QVariantList{RowList({})}; }, kBusErrorFailed,
                    "--stop 需要至少一个行号"},
        RefusalCase{"UnknownOption", "Add",
                    [] { return QVariantList{QVariantMap{{QStringLiteral("colour"), QStringLiteral("red")}}}; },
                    kBusErrorFailed, "未知选项“--colour”（--help 列出全部命令）"},
        RefusalCase{"ValueOnAFlag", "Add",
                    [] {
                        return QVariantList{QVariantMap{{QStringLiteral("in"), QStringLiteral("1m")},
                                                        {QStringLiteral("loop"), QStringLiteral("yes")}}};
                    },
                    kBusErrorFailed, "--loop 不带值"},
        RefusalCase{"NotJson", "Import", [] { return QVariantList{QStringLiteral("not json")}; }, kBusErrorFailed,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Skip and Unskip act on the window's task, as --skip and --unskip do; a
// timer has no time to skip and is refused with the command line's words.
TEST_F(BusDoor, SkipAndUnskipHoldTheWindowsTask)
{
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
        const QDBusMessage reply = Call(QString::fromUtf8(step.method), {QVariant::fromValue(step.position)});
        if (step.error) {
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << step.method;
            EXPECT_EQ(reply.errorMessage().toStdString(), step.error);
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
        EXPECT_EQ(h_.app->Book().State(0).skippedThroughLocalSecond != INT64_MIN, step.skipped) << step.method;
    }
}

}  // namespace
}  // namespace vornix::test
