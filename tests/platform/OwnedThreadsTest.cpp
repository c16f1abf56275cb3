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

}  // namespace
}  // namespace vornix
