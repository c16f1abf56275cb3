#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/OwnedThreads.h"

namespace vornix {
namespace {

TEST(OwnedThreadsTest, StopWakesWaitingBodiesAndJoinsThem)
{
    std::atomic<int> ended{0};
    {
        OwnedThreads threads;
        for (int i = 0; i < 3; ++i)
            threads.Start([&](const StopFlag& stop) {
                while (!stop.WaitFor(60000)) {
                }
                ++ended;
            });
        while (threads.Running() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads.Stop();
        EXPECT_EQ(ended.load(), 3);
        EXPECT_EQ(threads.Running(), 0);
    }
}

TEST(OwnedThreadsTest, OwnerGoingJoinsRunningBodies)
{
    std::atomic<bool> ended{false};
    {
        OwnedThreads threads;
        threads.Start([&](const StopFlag& stop) {
            stop.WaitFor(60000);
            ended = true;
        });
    }
    EXPECT_TRUE(ended.load());
}

TEST(OwnedThreadsTest, NothingStartsAfterStop)
{
    OwnedThreads threads;
    threads.Stop();
    bool ran = false;
    threads.Start([&](const StopFlag&) { ran = true; });
    threads.Stop();
    EXPECT_FALSE(ran);
}

TEST(OwnedThreadsTest, JoinWaitsWithoutStoppingAndTakesLaterStarts)
{
    OwnedThreads threads;
    std::atomic<int> ran{0};
    threads.Start([&](const StopFlag& stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(stop.Requested());
        ++ran;
    });
    threads.Join();
    EXPECT_EQ(ran.load(), 1);
    threads.Start([&](const StopFlag&) { ++ran; });
    threads.Join();
    EXPECT_EQ(ran.load(), 2);
}

TEST(OwnedThreadsTest, AThrowingBodyEndsOnlyItsThread)
{
    OwnedThreads threads;
    threads.Start([](const StopFlag&) { throw 1; });
    std::atomic<bool> ran{false};
    threads.Start([&](const StopFlag&) { ran = true; });
    threads.Stop();
    EXPECT_TRUE(ran.load());
}

// A body that never looks at its stop flag and never returns: stopping with a
// time limit reports it left running, and its owner goes without joining it.
TEST(OwnedThreadsTest, StopUntilLeavesABodyThatNeverEndsRunning)
{
    static auto* entered = new std::atomic<int>{0};  // outlives the stuck body
    std::atomic<int> ended{0};
    {
        OwnedThreads threads;
        threads.Start([](const StopFlag&) {
            ++*entered;
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
        threads.Start([&](const StopFlag& stop) {
            while (!stop.WaitFor(60000)) {
            }
            ++ended;
        });
        while (threads.Running() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(threads.StopUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)), 1);
        EXPECT_EQ(ended.load(), 1);
        EXPECT_EQ(threads.Running(), 0);  // what is left running is no longer this owner's
        // A later stop has nothing to wait for.
        EXPECT_EQ(threads.StopUntil(std::chrono::steady_clock::now()), 0);
    }
    EXPECT_EQ(entered->load(), 1);
}

}  // namespace
}  // namespace vornix
