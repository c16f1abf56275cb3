// SIGTERM and SIGHUP reach the window thread as a Qt signal, in order.
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>

#include "app/TerminationSignal.h"

namespace vornix::test {
namespace {

TEST(TerminationSignal, ArrivesOnTheWindowThreadAndRestoresTheOldHandler)
{
    std::vector<int> got;
    {
        TerminationSignal watcher;
        QObject::connect(&watcher, &TerminationSignal::received, [&](int n) { got.push_back(n); });
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        EXPECT_TRUE(got.empty());  // nothing runs inside the handler
        // Wait for the notifier, bounded so a broken pipe fails instead of hanging.
        for (int i = 0; i < 200 && got.size() < 2; ++i)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGHUP}));
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace vornix::test
