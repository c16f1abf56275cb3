/*
 * Checks how ShowFileInExplorer reveals a file and how StartSilentUpdateCheck drives the main
 * window's two timers. FakeFileManager answers ShowItems on the session bus through a second
 * connection, so the call travels over D-Bus. When no such service is registered, the folder is
 * opened through FakeShell instead. The quiet-check test serves a version page and points the
 * settings address at it. It then expects the first timer to stop, and the second to start only on
 * a Yes.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <mutex>

#include "fakes/FakeShell.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "platform/AppPaths.h"
#include "platform/ProfileFile.h"
#include "update/qt/UpdateStarter.h"
#include "platform/OwnedThreads.h"
#include "update/qt/UpdateWizard.h"

namespace vornix {

// Stands in for the desktop's file manager on the test's own session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Shown is called from the test thread while ShowItems runs on the serving thread, hence the
    // lock and the returned copy.
    QStringList Shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        std::lock_guard lock(mutex_);
        shown_ << uris;
    }

private:
    std::mutex mutex_;
    QStringList shown_;
};

namespace {

// Run under dbus-run-session (its own ctest entry); skipped elsewhere.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a private session bus";
    }
    test::FakeShell shell;
};

TEST_F(FileManagerTest, ShowsTheFileThroughTheFileManagerService)
{
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    ASSERT_TRUE(peer.isConnected());
    QThread serving;
    auto* fm = new FakeFileManager;
    // The object gets a thread with its own event loop, so calls arriving over the bus are served
    // apart from the test thread that makes them.
    fm->moveToThread(&serving);
    serving.start();
    ASSERT_TRUE(peer.registerObject("/org/freedesktop/FileManager1", fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService("org.freedesktop.FileManager1"));

    ShowFileInExplorer(QStringLiteral("/tmp/vornix dir/new.zip"), shell);
    // The file manager receives the path as a file URL with the space percent-encoded, and the
    // shell is left untouched.
    EXPECT_EQ(fm->Shown(), QStringList{QUrl::fromLocalFile("/tmp/vornix dir/new.zip").toString()});
    EXPECT_TRUE(shell.Opened().empty());

    // Teardown undoes the setup in reverse order, and fm is deleted only after its thread has
    // stopped.
    peer.unregisterService("org.freedesktop.FileManager1");
    peer.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
    serving.quit();
    serving.wait();
    delete fm;
}

TEST_F(FileManagerTest, WithoutTheServiceOpensTheFolder)
{
    ShowFileInExplorer(QStringLiteral("/tmp/vornix dir/new.zip"), shell);
    // With no file manager service on the bus, the fallback opens the file's containing folder.
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{"/tmp/vornix dir"});
}

}  // namespace

// ---- the quiet check from the main window's timers ----

namespace {

struct SilentStartCase {
    const char* name;
    const char* version;
    BoxAnswer answer;
    bool opens;
};

class SilentStart : public ::testing::TestWithParam<SilentStartCase> {};

TEST_P(SilentStart, StopsFirstTimerAndStartsSecondOnlyOnYes)
{
    const auto& c = GetParam();
    test::TempHome home;
    test::LocalHttpServer server;
    std::string page = std::string("[版本]") + c.version + "[版本]";
    server.Server().Get("/r", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "地址", server.Url("/r")));
    test::ScriptedMessageBoxes boxes;
    boxes.Queue(c.answer);
    QTimer timer1, timer2;
    OwnedThreads work;  // joined before the boxes go
    timer1.start(5000);
    StartSilentUpdateCheck(&timer1, &timer2, boxes, work);
    // The first timer is stopped at once, before any network reply arrives.
    EXPECT_FALSE(timer1.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountFor("/r") == 1; }, 10000));
    if (c.opens) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer2.isActive(); }, 10000));
        // On a Yes, the second timer is started with a 1 ms interval.
        EXPECT_EQ(timer2.interval(), 1);
    } else {
        // The answer (or the silence) is in once the box count settles.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Asked().size() == (c.answer == BoxAnswer::No ? 1u : 0u); }, 10000));
        // This delivers any queued event that could still start the second timer, so its inactive
        // state is not just a matter of timing.
        QCoreApplication::processEvents();
        EXPECT_FALSE(timer2.isActive());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SilentStart, ::testing::Values(
    SilentStartCase{"NewerYes", "1.3", BoxAnswer::Yes, true},
    SilentStartCase{"NewerNo", "1.3", BoxAnswer::No, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix

#include "FileManagerTest.moc"
