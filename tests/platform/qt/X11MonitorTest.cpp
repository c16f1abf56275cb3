/*
 * Checks that X11Monitor turns the screen off only through its DpmsPort, only on the GUI thread
 * and only when the port reports DPMS, and that XlibDpms reports no DPMS without a usable X
 * display. FakeDpms counts every call and latches whether any call came from a thread other than
 * the GUI thread. The parameterized test calls MonitorOff either directly or from a worker thread;
 * in the worker case the test thread pumps Qt events until the worker returns, so work handed to
 * the GUI thread can run. Tests that use a real or missing display change DISPLAY and restore it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/qt/X11Monitor.h"

namespace vornix {
namespace {

// Stands in for the X server; records where and whether it was called.
class FakeDpms final : public DpmsPort {
public:
    explicit FakeDpms(bool has) : has_(has) {}
    bool HasDpms() override
    {
        // The count goes up before the thread check, so a call is counted even when it comes from
        // the wrong thread.
        asked_ += 1;
        // Latches: once any call comes from another thread, the flag stays false, so the single
        // check at the end of a test covers every call made during it.
        onGuiThread_ = onGuiThread_ && IsGuiThread();
        return has_;
    }
    void ForceOff() override
    {
        forcedOff_ += 1;
        onGuiThread_ = onGuiThread_ && IsGuiThread();
    }
    int asked() const { return asked_; }
    int forcedOff() const { return forcedOff_; }
    bool onGuiThread() const { return onGuiThread_; }

private:
    // Dereferences QCoreApplication::instance(), so a QCoreApplication must exist whenever the
    // fake is called.
    static bool IsGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    bool has_;
    // These are atomic because the monitor may call the fake from whichever thread it runs on,
    // while the test thread reads the values.
    std::atomic<int> asked_{0};
    std::atomic<int> forcedOff_{0};
    std::atomic<bool> onGuiThread_{true};
};

struct MonitorCase {
    const char* name;
    bool hasDpms;
    bool fromWorker;
    int forcedOff;
};
void PrintTo(const MonitorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonitorOffTest : public testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorOffTest, ForcesOffOnTheGuiThreadOnlyWithDpms)
{
    const MonitorCase& c = GetParam();
    FakeDpms dpms(c.hasDpms);
    X11Monitor monitor(dpms);
    // Worker case: MonitorOff runs off the GUI thread while this thread, which owns the
    // application, keeps processing events.
    if (c.fromWorker) {
        std::atomic<bool> returned{false};
        std::optional<int> forcedWhenReturned;
        std::thread worker([&] {
            monitor.MonitorOff();
            // Read right after MonitorOff returns, so it shows whether the worker was held until
            // the GUI thread had already forced the screen off.
            forcedWhenReturned = dpms.forcedOff();
            returned = true;
        });
        QElapsedTimer waited;
        waited.start();
        // The 10 s cap only ends the pumping loop; join still waits if the worker never returns.
        while (!returned && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        // The worker waited until the GUI thread had done it.
        EXPECT_EQ(forcedWhenReturned, c.forcedOff);
    } else {
        monitor.MonitorOff();
    }
    // The DPMS query is made exactly once in every case, whether or not DPMS turns out to be
    // present.
    EXPECT_EQ(dpms.asked(), 1);
    EXPECT_EQ(dpms.forcedOff(), c.forcedOff);
    EXPECT_TRUE(dpms.onGuiThread());
}
INSTANTIATE_TEST_SUITE_P(Cases, MonitorOffTest,
                         testing::Values(MonitorCase{"GuiWithDpms", true, false, 1},
                                         MonitorCase{"GuiWithoutDpms", false, false, 0},
                                         MonitorCase{"WorkerWithDpms", true, true, 1},
                                         MonitorCase{"WorkerWithoutDpms", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// No event loop runs here, so a worker blocked in MonitorOff can only be freed by Shutdown. After
// that, neither destroying the monitor nor a GUI-thread call on a monitor that was already shut
// down may reach ForceOff.
TEST(X11Monitor, ShutdownReleasesAWaitingWorker)
{
    FakeDpms dpms(true);
    auto monitor = std::make_unique<X11Monitor>(dpms);
    std::atomic<bool> returned{false};
    // The GUI thread is busy (it does not process events) while the program ends.
    std::thread worker([&] {
        monitor->MonitorOff();
        returned = true;
    });
    monitor->Shutdown();
    worker.join();
    EXPECT_TRUE(returned);
    monitor.reset();
    // Runs any event still posted for the destroyed monitor, so a late ForceOff would show up in
    // the count checked next.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dpms.forcedOff(), 0);
    monitor = std::make_unique<X11Monitor>(dpms);
    monitor->Shutdown();
    monitor->MonitorOff();  // on the GUI thread after shutdown: nothing
    EXPECT_EQ(dpms.forcedOff(), 0);
}

TEST(XlibDpms, NoDisplayMeansNoDpms)
{
    // Saves DISPLAY so it can be restored for the other tests in this process.
    std::optional<std::string> old;
    if (const char* d = std::getenv("DISPLAY"))
        old = d;
    unsetenv("DISPLAY");
    {
        XlibDpms dpms;
        EXPECT_FALSE(dpms.HasDpms());
        dpms.ForceOff();  // harmless without a display
    }
    // A display name that cannot be opened, as opposed to no DISPLAY variable at all.
    setenv("DISPLAY", ":vornix-no-such-display", 1);
    {
        XlibDpms dpms;
        EXPECT_FALSE(dpms.HasDpms());
    }
    if (old)
        setenv("DISPLAY", old->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// A real X server without the extension (Xvfb has none): nothing is forced.
TEST(XlibDpms, XvfbHasNoDpms)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    // -displayfd 1: Xvfb picks a free display and prints its number on stdout.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("320x240x24")});
    QByteArray number;
    QElapsedTimer waited;
    waited.start();
    // Stops on whichever comes first: a full line from -displayfd, 20 s, or the server exiting.
    while (!number.contains('\n') && waited.elapsed() < 20000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        GTEST_SKIP() << "Xvfb did not start";

    std::optional<std::string> old;
    if (const char* d = std::getenv("DISPLAY"))
        old = d;
    // For example, output "99\n" is trimmed to "99", giving DISPLAY=":99".
    setenv("DISPLAY", (":" + number.trimmed().toStdString()).c_str(), 1);
    {
        XlibDpms dpms;
        EXPECT_FALSE(dpms.HasDpms());
        X11Monitor monitor(dpms);
        monitor.MonitorOff();  // asks, finds no extension, does nothing
    }
    if (old)
        setenv("DISPLAY", old->c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Asks the server to end, falls back to kill after 5 s, then waits again so that no zombie
    // process is left behind.
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished(5000);
}

}  // namespace
}  // namespace vornix
