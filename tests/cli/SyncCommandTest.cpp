#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "cli/SyncCommand.h"
#include "cli/TaskCommand.h"
#include "fakes/TempDir.h"
#include "fakes/ZoneScope.h"
#include "sync/RadicaleServer.h"

namespace vornix {
namespace {

TEST(SyncCommandLine, IsATaskCommandWithoutArguments)
{
    EXPECT_TRUE(IsTaskCommand({"--sync"}));
    const auto p = ParseTaskCommand({"--sync"});
    ASSERT_TRUE(p.command) << p.error;
    EXPECT_EQ(p.command->kind, CommandKind::Sync);
    EXPECT_EQ(ParseTaskCommand({"--sync=now"}).error, "--sync 不带值");
    EXPECT_EQ(ParseTaskCommand({"--sync", "x"}).error, "多余的参数“x”");
}

// How the password file is set up for a run.
enum class Secret { None, Private, Open, Missing };

struct SyncRun {
    const char* name;
    bool address;    // the settings file names the calendar
    bool serverUp;
    Secret secret;
    int exitCode;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
};

class SyncCommandRun : public ::testing::TestWithParam<SyncRun> {
protected:
    void SetUp() override
    {
        if (!test::RadicaleServer::Installed())
            GTEST_SKIP() << "radicale is not installed";
        ASSERT_TRUE(db.Create(dir.Dir() / "tasks.edb", TaskFieldDefs(), ""));
        ASSERT_TRUE(db.AppendTask(TimeTask{true, true, false, "每天 08:30:00", "起床", "", "", "", "", ""}));
    }
    void TearDown() override { unsetenv(kSyncPasswordVariable); }

    test::ZoneScope zone{"Europe/Berlin"};
    test::TempDir dir{"vornix-sync-command"};
    test::RadicaleServer server;
    TaskDatabase db;
};

TEST_P(SyncCommandRun, PrintsWhatWentWhereOrWhyNot)
{
    const SyncRun& c = GetParam();
    const auto settings = dir.Dir() / "settings.ini";
    {
        std::ofstream out(settings);
        out << "[同步]\n";
        if (c.address)
            out << "地址=" << server.Url("/alice/cal/") << "\n用户=alice\n";
    }
    const auto secret = dir.Dir() / "password";
    if (c.secret != Secret::Missing)
        std::ofstream(secret) << "pw\n";
    if (c.secret == Secret::Private)
        ::chmod(secret.c_str(), 0600);
    if (c.secret == Secret::Open)
        ::chmod(secret.c_str(), 0644);
    if (c.secret != Secret::None)
        setenv(kSyncPasswordVariable, secret.c_str(), 1);
    if (!c.serverUp)
        server.Stop();

    const CommandOutcome r = RunSyncCommand(db, settings);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncCommandRun,
    ::testing::Values(
        SyncRun{"Sent", true, true, Secret::Private, 0, "已同步：发出 1 项，删除服务器上 0 项，收到 0 项，删除本机 0 项\n", ""},
        SyncRun{"NoPasswordNeeded", true, true, Secret::None, 0, "已同步：发出 1 项", ""},
        SyncRun{"NoAddress", false, true, Secret::Private, 1, "", "没有设置同步地址"},
        SyncRun{"ServerDown", true, false, Secret::Private, 1, "", "同步失败：无法连接服务器\n"},
        SyncRun{"PasswordOpenToOthers", true, true, Secret::Open, 1, "", "密码文件 "},
        SyncRun{"PasswordMissing", true, true, Secret::Missing, 1, "", "密码文件 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
