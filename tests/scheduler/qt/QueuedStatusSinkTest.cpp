/*
 * Checks QueuedStatusSink, which accepts status texts on any thread and hands them to a callback
 * on the GUI thread through a context QObject. One test posts sixteen texts from a worker and
 * spins the event loop until all arrive in order on the GUI thread. The other destroys the context
 * and checks that a text queued before then, and one sent after it, are never shown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scheduler/qt/QueuedStatusSink.h"

namespace vornix {
namespace {

// Spins the Qt event loop in 10 ms slices until done() holds or 10 s have passed.
void SpinFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QueuedStatusSink, WorkerTextsArriveOnTheGuiThreadInOrder)
{
    auto context = std::make_unique<QObject>();
    std::vector<std::pair<int, QString>> shown;
    bool onGui = true;
    QueuedStatusSink sink(context.get(), [&](int part, const QString& text) {
        onGui = onGui && QThread::currentThread() == QCoreApplication::instance()->thread();
        shown.emplace_back(part, text);
    });
    std::thread worker([&] {
        // Fifteen countdown texts (14 down to 0) plus the final 已终止 text make the 16 expected
        // below.
        for (int left = 14; left >= 0; --left)
            sink.SetStatusPart(2, "时间已到，Vornix将于 " + std::to_string(left) + " 秒后执行【关机】动作");
        sink.SetStatusPart(2, "已终止【关机】动作！");
    });
    worker.join();
    // The worker has finished, but nothing is delivered until the GUI thread runs its event loop.
    EXPECT_TRUE(shown.empty());  // nothing is shown from the worker itself
    SpinFor([&] { return shown.size() == 16; });
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_TRUE(onGui);
    EXPECT_EQ(shown.front(), (std::pair<int, QString>{2, QStringLiteral("时间已到，Vornix将于 14 秒后执行【关机】动作")}));
    EXPECT_EQ(shown.back(), (std::pair<int, QString>{2, QStringLiteral("已终止【关机】动作！")}));
}

TEST(QueuedStatusSink, TextsForAGoneWindowAreDropped)
{
    auto context = std::make_unique<QObject>();
    int shown = 0;
    QueuedStatusSink sink(context.get(), [&](int, const QString&) { ++shown; });
    std::thread([&] { sink.SetStatusPart(2, "queued before the window went"); }).join();
    // With the context gone, neither the text already queued nor the later direct call may reach
    // the callback, even after all posted events are processed.
    context.reset();
    sink.SetStatusPart(2, "after");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace vornix
