#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "update/UpdateService.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;

// A server whose one file trickles in for minutes.
class Trickling : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalHttpServer server;
    test::TrickleFile trickle{server, "/trickle", 600};
};

// Quitting: the download and the page work end by the deadline, nothing is
// left behind, and nothing new starts afterwards.
TEST_F(Trickling, QuittingEndsTheDownloadAndTheWorkByTheDeadline)
{
    UpdateService update;
    ASSERT_EQ(update.Client().StartDownload({}, server.Url("/trickle"), "t.bin"), DownloadStart::Started);
    std::atomic<bool> workSawStop{false};
    ASSERT_TRUE(update.Work().Start([&](const StopFlag& stop) {
        // A page waiting on the network polls its flag.
        if (stop.WaitFor(60000))
            workSawStop = true;
    }));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(update.Idle());

    update.RequestStop();
    EXPECT_EQ(update.StopUntil(std::chrono::steady_clock::now() + 5s), 0);
    EXPECT_TRUE(update.Idle());
    EXPECT_TRUE(workSawStop);
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "t.bin"));

    EXPECT_EQ(update.Client().StartDownload({}, server.Url("/trickle"), "u.bin"), DownloadStart::Failed);
    EXPECT_FALSE(update.Work().Start([](const StopFlag&) {}));
}

// Work stuck past the deadline (a name lookup ignores the flag) is left to
// the process's end and counted; the service goes without waiting for it.
TEST(UpdateServiceQuit, WorkStuckPastTheDeadlineIsLeftAndCounted)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    {
        UpdateService update;
        ASSERT_TRUE(update.Work().Start([gate](const StopFlag&) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
        }));
        EXPECT_EQ(update.StopUntil(std::chrono::steady_clock::now() + 100ms), 1);
        EXPECT_TRUE(update.Idle());
    }
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->opened.notify_all();
}

// Each service has its own download: one program run's wizard never finds
// another's transfer in its way.
TEST_F(Trickling, EachServiceHasItsOwnDownload)
{
    UpdateService first;
    UpdateService second;
    ASSERT_EQ(first.Client().StartDownload({}, server.Url("/trickle"), "a.bin"), DownloadStart::Started);
    EXPECT_EQ(first.Client().StartDownload({}, server.Url("/trickle"), "b.bin"), DownloadStart::Busy);
    EXPECT_EQ(second.Client().StartDownload({}, server.Url("/trickle"), "b.bin"), DownloadStart::Started);
    EXPECT_TRUE(first.Downloads().Running());
    EXPECT_TRUE(second.Downloads().Running());
    // Going, each ends its own: no file of a cut-off transfer is kept.
}

}  // namespace
}  // namespace vornix
