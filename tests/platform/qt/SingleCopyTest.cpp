/*
 * Tests the guard that lets one running copy own a data folder. The first SingleCopy takes the
 * folder's lock and listens on a local socket. A later SingleCopy for the same folder fails
 * TryLock and passes its request to the first through Send or ClaimDataFolder, getting back that
 * copy's reply. The running copy lives on the main thread, and the second copy's blocking call
 * runs on a std::async thread while Await pumps the Qt event loop so the listener can answer.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/qt/SingleCopy.h"
#include "fakes/TempHome.h"

namespace vornix {
namespace {

// Runs the event loop (the running copy's side) until the future is ready.
template <typename T>
T Await(std::future<T>& result)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 5 ms and stops pumping events after 10 seconds; get() then still waits for the
    // future, so the bound limits only the event loop.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    return result.get();
}

TEST(SingleCopy, SecondStartHandsItsArgumentsToTheRunningCopy)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    std::vector<HandOverRequest> seen;
    ASSERT_TRUE(first.Listen([&seen](const HandOverRequest& r) {
        seen.push_back(r);
        // The exit code is 7 only when arguments arrived, and out counts the calls, so "out 1"
        // proves exactly one hand-over.
        return HandOverReply{r.arguments.empty() ? 0 : 7, "out " + std::to_string(seen.size()), "err"};
    }));

    SingleCopy second(home.Dir());
    EXPECT_FALSE(second.TryLock());
    // The lock was refused because another copy holds it, not because of an error.
    EXPECT_FALSE(second.LockError());
    EXPECT_EQ(second.SocketPath(), first.SocketPath());

    // A non-ASCII argument shows the request crosses the socket byte for byte; the whole request
    // is compared after the claim.
    const HandOverRequest request{"/somewhere", {"最小化"}};
    // The claim blocks until the reply comes, so it runs off the main thread while Await lets the
    // listener serve it.
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(second, request, 3000); });
    const ClaimResult claim = Await(result);
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply, (HandOverReply{7, "out 1", "err"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], request);
}

// The same folder named through a symbolic link holds the same lock, so it
// must reach the same running copy.
TEST(SingleCopy, FolderNamedThroughALinkMeetsTheSameCopy)
{
    test::TempHome home;
    const auto link = home.Dir().parent_path() / (home.Dir().filename().string() + "-link");
    // The link sits beside the temp folder; an equal SocketPath shows the path is resolved before
    // the socket name is derived.
    std::filesystem::create_directory_symlink(home.Dir(), link);
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    SingleCopy second(link);
    EXPECT_FALSE(second.TryLock());
    EXPECT_EQ(second.SocketPath(), first.SocketPath());
    std::filesystem::remove(link);
}

TEST(SingleCopy, PeerSendingGarbageIsDroppedAndTheNextServed)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) { return HandOverReply{++served, "", ""}; }));

    // Frames announcing more than any request may hold.
    const std::size_t over = kHandOverMaxRequest + 1;
    // The length is written big-endian, high byte first, one past the largest request.
    const char overHeader[] = {static_cast<char>(over >> 24), static_cast<char>(over >> 16),
                               static_cast<char>(over >> 8), static_cast<char>(over)};
    // Two bad lengths: all 0xff, the largest 32-bit value, and just over the limit; each is
    // followed by 10 bytes of body.
    const QByteArray headers[] = {QByteArray("\xff\xff\xff\xff", 4), QByteArray(overHeader, 4)};
    for (const QByteArray& header : headers) {
        auto garbage = std::async(std::launch::async, [&] {
            QLocalSocket s;
            s.connectToServer(first.SocketPath());
            if (!s.waitForConnected(2000))
                return false;
            s.write(header + QByteArray("0123456789"));
            s.waitForBytesWritten(2000);
            // The running copy hangs up without answering.
            return s.waitForDisconnected(3000) && s.readAll().isEmpty();
        });
        EXPECT_TRUE(Await(garbage)) << header.toHex().toStdString();
    }

    SingleCopy second(home.Dir());
    auto reply = std::async(std::launch::async, [&] { return second.Send({"/", {}}, 3000); });
    auto got = Await(reply);
    ASSERT_TRUE(got);
    // A code of 1 shows neither bad frame reached the handler and the listener still serves the
    // next peer.
    EXPECT_EQ(got->exitCode, 1);
}

// A command that changes tasks must run once: a running copy slow to answer
// is waited for, never asked again.
TEST(SingleCopy, SlowAnswerIsWaitedForNotAskedTwice)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) {
        ++served;
        // The handler blocks the main thread for 1500 ms, inside the 3000 timeout; served stays 1,
        // so the request was never resent.
        QThread::msleep(1500);
        return HandOverReply{0, "row " + std::to_string(served) + "\n", ""};
    }));

    SingleCopy second(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(second, {"/", {"--add"}}, 3000); });
    const ClaimResult claim = Await(result);
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply.out, "row 1\n");
    EXPECT_EQ(served, 1);
}

// Listing or exporting a long task list answers with more than a request may hold.
TEST(SingleCopy, LongReplyArrivesWhole)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    // 3 << 20 is 3,145,728 bytes; the reply must arrive with every byte.
    const std::string big(3u << 20, 'x');
    ASSERT_TRUE(first.Listen([&big](const HandOverRequest&) { return HandOverReply{0, big, ""}; }));

    SingleCopy second(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(second, {"/", {"--list"}}, 3000); });
    const ClaimResult claim = Await(result);
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply.out.size(), big.size());
}

TEST(SingleCopy, EndedCopyLeavesTheFolderFree)
{
    test::TempHome home;
    {
        SingleCopy first(home.Dir());
        ASSERT_TRUE(first.TryLock());
        ASSERT_TRUE(first.Listen([](const HandOverRequest&) { return HandOverReply{}; }));
    }
    SingleCopy next(home.Dir());
    EXPECT_TRUE(next.TryLock());
    EXPECT_TRUE(next.Listen([](const HandOverRequest&) { return HandOverReply{}; }));
}

// A copy that died holding the lock (killed, crashed) does not keep later starts out.
TEST(SingleCopy, LockOfACrashedCopyIsTakenOver)
{
    test::TempHome home;
    const std::string lockPath = (home.Dir() / "Vornix时间.lock").string();
    // A forked child takes the lock under the file name SingleCopy uses, then ends without
    // unlocking it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(QString::fromStdString(lockPath));
        // _exit skips destructors, so QLockFile never removes the file; it stays behind with a
        // dead owner.
        _exit(lock.tryLock(0) ? 0 : 1);  // no unlock: as if it crashed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The leftover file is what the next copy must take over.
    ASSERT_TRUE(std::filesystem::exists(lockPath));

    SingleCopy next(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(next, {"/", {}}, 3000); });
    EXPECT_EQ(Await(result).role, ClaimResult::Role::First);
}

TEST(SingleCopy, LiveCopyThatNeverAnswersIsGivenUpOn)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    // With no Listen there is no server on the socket, so the claim gets no reply.
    ASSERT_TRUE(first.TryLock());  // holds the lock but never listens

    SingleCopy second(home.Dir());
    QElapsedTimer timer;
    timer.start();
    // A 300 timeout gives NoAnswer well within 3 seconds, so the claim does not hang on a silent
    // holder.
    EXPECT_EQ(ClaimDataFolder(second, {"/", {}}, 300).role, ClaimResult::Role::NoAnswer);
    EXPECT_LT(timer.elapsed(), 3000);
}

}  // namespace
}  // namespace vornix
