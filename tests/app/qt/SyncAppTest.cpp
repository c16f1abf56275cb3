// The running program and a calendar: a sync at start and after waking, off
// the window's thread, with the list and the status bar following.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>

#include "app/MainWindow.h"
#include "app/qt/AppHarness.h"
#include "fakes/ZoneScope.h"
#include "platform/AppPaths.h"
#include "sync/DavClient.h"
#include "sync/RadicaleServer.h"

namespace vornix {
namespace {

template <class Cond>
bool WaitFor(Cond cond)
{
    for (int i = 0; i < 600 && !cond(); ++i)
        QTest::qWait(50);
    return cond();
}

TEST(SyncApp, SyncsAtStartAndAfterWakingUp)
{
    if (!test::RadicaleServer::Installed())
        GTEST_SKIP() << "radicale is not installed";
    test::ZoneScope zone("Europe/Berlin");
    test::RadicaleServer server;
    ASSERT_TRUE(server.Running());
    test::AppHarness h;
    const std::string url = server.Url("/alice/cal/");
    // By hand only: nothing but the start and the wake-up syncs.
    std::ofstream(SettingsFilePath()) << "[同步]\n地址=" << url << "\n用户=alice\n间隔分钟=0\n";
    h.Seed({test::MakeTask(true, true, false, "每天 08:30:00", "起床")});
    ASSERT_TRUE(h.Start());

    DavClient other({url, "alice", "", ""});
    ASSERT_TRUE(WaitFor([&] { return h.Window()->StatusText(2).startsWith(QStringLiteral("已同步 ")); }))
        << h.Window()->StatusText(2).toStdString();
    EXPECT_EQ(other.ListEtags().entries.size(), 1u);

    const std::string event =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-1\r\n"
        "DTSTAMP:20270101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20270412T091500\r\n"
        "RRULE:FREQ=DAILY\r\nSUMMARY:手机加的\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(other.Put(other.HrefFor("phone-1.ics"), event, "").ok);
    h.app->CatchUpNow();
    ASSERT_TRUE(WaitFor([&] { return h.app->Book().Count() == 2; }));
    EXPECT_EQ(h.app->Book().Task(1).popup, "手机加的");
    h.Stop();
}

}  // namespace
}  // namespace vornix
