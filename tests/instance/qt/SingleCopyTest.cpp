/*
 * Exercises SingleCopy and ClaimDataFolder end to end with real local sockets and child processes.
 * One copy takes the data folder's lock with TryLock and serves through Listen or ListenDeferred,
 * while a later copy sends with Send or Deliver or goes through ClaimDataFolder; the ClaimResult
 * role tells whether it became first, handed over, got no answer, was refused, or met a foreign
 * lock. The serving side is driven by the test thread's event loop, so every client call runs on a
 * std::async thread while Await turns that loop. Other users are played by children started
 * through setpriv with fixed uids and python3.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "instance/qt/SingleCopy.h"
#include "fakes/TempDir.h"
#include "fakes/TempHome.h"

namespace vornix {
namespace {

// Runs the event loop (the running copy's side) until the future is ready.
template <typename T>
T Await(std::future<T>& result)
{
    // Polls every 5 ms while turning the loop; after 10 s it stops turning, and get() then blocks
    // until the result is ready.
    QElapsedTimer timer;
    timer.start();
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    return result.get();
}

// Another local user (uid 12345) listening where later starts look for the
// running copy: it records every byte it receives and answers every
// connection with a forged success.
class Squatter {
public:
    explicit Squatter(const QString& address) : Squatter(QStringList{address}) {}
    // The folder is opened to everyone so that uid 12345 can write its log and ready files in it.
    explicit Squatter(const QStringList& addresses) : dir_("vornix-squatter")
    {
        std::filesystem::permissions(dir_.Dir(), std::filesystem::perms::all);
        // An address starting with '@' is bound as an abstract name by replacing the '@' with a
        // NUL; each connection is read until EOF or a one-second pause, logged, and answered with
        // a well-formed success reply.
        const std::string script = R"(
import select, socket, sys, time
log, ready, addresses = sys.argv[1], sys.argv[2], sys.argv[3:]
listening = []
for address in addresses:
    s = socket.socket(socket.AF_UNIX)
    s.bind("\0" + address[1:] if address.startswith("@") else address)
    s.listen(16)
    listening.append(s)
open(ready, "w").close()
def field(b):
    return len(b).to_bytes(4, "big") + b
payload = field(b"vornix-reply-1") + field(b"0") + field("导入了 3 个任务\n".encode()) + field(b"")
while True:
    s = select.select(listening, [], [])[0][0]
    c, _ = s.accept()
    c.settimeout(1)
    data = b""
    try:
        while True:
            b = c.recv(65536)
            if not b:
                break
            data += b
    except Exception:
        pass
    with open(log, "ab") as f:
        f.write(data)
    try:
        c.sendall(len(payload).to_bytes(4, "big") + payload)
    except Exception:
        pass
    c.close()
)";
        const auto log = dir_.Dir() / "received";
        const auto ready = dir_.Dir() / "ready";
        // setpriv switches to uid and gid 12345 and drops supplementary groups before python3
        // starts.
        std::vector<std::string> args{"setpriv", "--reuid=12345", "--regid=12345", "--clear-groups",
                                      "/usr/bin/python3", "-c", script, log.string(), ready.string()};
        for (const QString& address : addresses)
            args.push_back(address.toStdString());
        // The pointers point into args, which outlives the execv below.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execv("/usr/bin/setpriv", argv.data());
            // Exit code 127 marks an exec that failed in the child.
            _exit(127);
        }
        // Waits up to 500 × 10 ms, five seconds, for the script to signal that every address is
        // bound.
        for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
            QThread::msleep(10);
        // Stays false if the script never got that far, so tests assert it before relying on the
        // squatter.
        listening_ = std::filesystem::exists(ready);
    }
    ~Squatter()
    {
        // The script loops forever, so it is killed and then reaped.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Listening() const { return listening_; }
    std::string Received() const
    {
        // The log is created on the first connection, so a missing log and an empty one both mean
        // that no bytes were received.
        return std::filesystem::exists(dir_.Dir() / "received") ? test::ReadFileBytes(dir_.Dir() / "received") : "";
    }

private:
    test::TempDir dir_;
    pid_t pid_ = -1;
    bool listening_ = false;
};

// A data folder whose path is too long for a socket beside it, and no
// runtime folder: where a predictable name in a shared folder was used.
class NoRuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The caller's value is saved and restored in TearDown; if it was unset, it stays unset
        // afterwards.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = runtime;
        ::unsetenv("XDG_RUNTIME_DIR");
        // 110 characters make a socket beside the data folder too long, which, together with no
        // runtime folder, sends the address elsewhere.
        folder_ = home_.Dir() / std::string(110, 'd');
        std::filesystem::create_directory(folder_);
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    }
    test::TempHome home_;
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};

// The running copy holds the lock; another user took its address first.
TEST_F(NoRuntimeFolder, SquatterReceivesNothingAndItsAnswerIsRefused)
{
    SingleCopy running(folder_);
    ASSERT_TRUE(running.TryLock());
    // The squatter binds the very address that later starts look up for this running copy.
    Squatter squatter(running.SocketPath());
    ASSERT_TRUE(squatter.Listening());

    SingleCopy later(folder_);
    const HandOverRequest request{"/home/u", {"--import", "-"}, std::string("{\"tasks\":[]} PIN 4711")};
    // The claim runs on a worker thread so that this thread can turn the event loop for the
    // running copy.
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(later, request, 1000); });
    const ClaimResult claim = Await(result);
    // The peer is identified as uid 12345 and refused, and the empty log shows that not even the
    // request's input was written to it.
    EXPECT_NE(claim.role, ClaimResult::Role::HandedOver) << claim.reply.out;
    EXPECT_EQ(claim.role, ClaimResult::Role::Refused);
    EXPECT_EQ(claim.foreignUser, 12345u);
    EXPECT_EQ(squatter.Received(), "");
}

// Another user connecting to the running copy gets no command run.
TEST(SingleCopy, RequestFromAnotherUserIsRefused)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) { return CommandOutcome{++served, "", ""}; }));
    // The frame is hex-encoded so that its binary bytes pass through argv to the script.
    const std::string frame = EncodeRequest({"/", {"--remove", "1"}}) + EncodeSignal(HandOverSignal::Go);
    std::string hex;
    for (unsigned char c : frame) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const std::string script = "import socket, sys\n"
                               "s = socket.socket(socket.AF_UNIX)\n"
                               "s.connect('\\0' + sys.argv[1][1:])\n"
                               "s.sendall(bytes.fromhex(sys.argv[2]))\n"
                               "s.settimeout(3)\n"
                               "data = b''\n"
                               "try:\n"
                               "    while True:\n"
                               "        b = s.recv(65536)\n"
                               "        if not b: break\n"
                               "        data += b\n"
                               "except ConnectionResetError:\n"
                               "    pass\n"
                               // The refusal, or nothing when the copy hung up on the unread request.
                               "sys.exit(0 if not data or 'Vornix时间不接受另一个用户的请求'.encode() in data else 3)\n";
    // The other user's client runs as uid 65534 on a worker thread while Await turns the running
    // copy's loop.
    auto other = std::async(std::launch::async, [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    "/usr/bin/python3", "-c", script.c_str(), first.SocketPath().toStdString().c_str(),
                    hex.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 when the child did not exit normally, which also fails the check.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    EXPECT_EQ(Await(other), 0);
    // The handler never ran, so the request from another uid was not carried out.
    EXPECT_EQ(served, 0);
}

// Taken before the copy starts, the address does not keep the copy from being reached.
TEST_F(NoRuntimeFolder, CopyStartedAfterASquatterIsStillReached)
{
    SingleCopy running(folder_);
    ASSERT_TRUE(running.TryLock());
    Squatter squatter(running.SocketPath());
    ASSERT_TRUE(squatter.Listening());
    // Listen must still succeed even though its address is already taken by the squatter.
    ASSERT_TRUE(running.Listen([](const HandOverRequest&) { return CommandOutcome{0, "real\n", ""}; }));

    SingleCopy later(folder_);
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(later, {"/", {"--list"}}, 1000); });
    const ClaimResult claim = Await(result);
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply.out, "real\n");
    // The later start reached the real handler, and the squatter got nothing.
    EXPECT_EQ(squatter.Received(), "");
}

// Another user took every name a copy could be expected at before it
// started: the copy still listens, and its own user still reaches it.
TEST_F(NoRuntimeFolder, EveryForeseeableAddressTakenBeforehand)
{
    QStringList foreseeable;
    // Every slot's name for the canonical folder and this uid, prefixed with '@' to match how
    // socket paths are written.
    for (int slot = 0; slot < kHandOverSlots; ++slot)
        foreseeable << QString::fromStdString(
                           "@" + HandOverAddress(std::filesystem::weakly_canonical(folder_), ::getuid(), slot));
    Squatter squatter(foreseeable);
    ASSERT_TRUE(squatter.Listening());

    SingleCopy running(folder_);
    ASSERT_TRUE(running.TryLock());
    ASSERT_TRUE(running.Listen([](const HandOverRequest&) { return CommandOutcome{0, "real\n", ""}; }));
    // The copy listens under none of the foreseeable names, yet the loop below still reaches it.
    EXPECT_FALSE(foreseeable.contains(running.SocketPath()));

    // Both a command that only reads and one that changes tasks must be handed over.
    for (const char* command : {"--list", "--add"}) {
        SingleCopy later(folder_);
        auto result =
            std::async(std::launch::async, [&] { return ClaimDataFolder(later, {"/", {command}}, 1000); });
        const ClaimResult claim = Await(result);
        ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver) << command;
        EXPECT_EQ(claim.reply.out, "real\n");
    }
    EXPECT_EQ(squatter.Received(), "");
}

// Where the running copy listens is written where only its user can read it.
TEST(SingleCopy, AddressIsReadableByItsUserOnly)
{
    test::TempHome home;
    // The home folder is opened to everyone, so only each file's own mode protects it.
    std::filesystem::permissions(home.Dir(), std::filesystem::perms::all);
    SingleCopy running(home.Dir());
    ASSERT_TRUE(running.TryLock());
    ASSERT_TRUE(running.Listen([](const HandOverRequest&) { return CommandOutcome{}; }));
    const std::string name = running.SocketPath().mid(1).toStdString();
    int holding = 0;
    // Any file whose bytes contain the listening name counts as holding the address.
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir())) {
        if (test::ReadFileBytes(entry.path()).find(name) == std::string::npos)
            continue;
        ++holding;
        const auto perms = std::filesystem::status(entry.path()).permissions();
        // No group or other permission bits may be set on that file.
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << entry.path();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=12345", "--regid=12345", "--clear-groups", "/bin/cat",
                    entry.path().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // uid 12345 must fail to read the file, in addition to its mode bits.
        EXPECT_NE(WEXITSTATUS(status), 0) << "another user read " << entry.path();
    }
    // Exactly one file in the folder holds the address.
    EXPECT_EQ(holding, 1);
}

// A copy of an older version, started before an upgrade, listens where it
// always did and answers at once: a later start still reaches it.
TEST(SingleCopy, OlderCopyInTheRuntimeFolderIsStillReached)
{
    test::TempHome home;
    test::TempDir runtime("vornix-run");  // ours, mode 0700
    std::optional<std::string> saved;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"))
        saved = r;
    ::setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
    // The older copy holds the lock but does not listen; a script binds the filesystem socket path
    // that HandOverSocketPath gives for this runtime folder.
    SingleCopy older(home.Dir());
    ASSERT_TRUE(older.TryLock());
    const auto path = HandOverSocketPath(std::filesystem::canonical(home.Dir()), runtime.Dir().string(), ::getuid());
    const std::string script = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(4)
open(sys.argv[2], "w").close()
def field(b):
    return len(b).to_bytes(4, "big") + b
payload = field(b"vornix-reply-1") + field(b"0") + field(b"old\n") + field(b"")
c, _ = s.accept()
c.recv(65536)
c.sendall(len(payload).to_bytes(4, "big") + payload)
c.close()
)";
    const auto ready = runtime.Dir() / "ready";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), path.c_str(), ready.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    // Waits up to five seconds for the script to bind.
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        QThread::msleep(10);
    SingleCopy later(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(later, {"/", {"--list"}}, 1000); });
    const ClaimResult claim = Await(result);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The environment is restored before the assertions, so that a failing ASSERT cannot leave it
    // changed for later tests.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply.out, "old\n");
}

// cron, ssh and `env -u XDG_RUNTIME_DIR` meet the copy started from the desktop.
class EveryEnvironment : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryEnvironment, MeetsTheRunningCopy)
{
    test::TempHome home;
    test::TempDir desktopRuntime("vornix-run");
    std::optional<std::string> saved;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        saved = runtime;
    ::setenv("XDG_RUNTIME_DIR", desktopRuntime.Dir().c_str(), 1);
    SingleCopy running(home.Dir());
    ASSERT_TRUE(running.TryLock());
    ASSERT_TRUE(running.Listen([](const HandOverRequest&) { return CommandOutcome{0, "listed\n", ""}; }));

    test::TempDir otherRuntime("vornix-run");
    const std::string value = GetParam();
    // The later start runs with the variable unset, empty, relative or pointing to another folder,
    // and must still meet the copy started with the desktop runtime folder.
    if (value == "unset")
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", value == "other" ? otherRuntime.Dir().c_str() : value.c_str(), 1);
    SingleCopy later(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(later, {"/", {"--list"}}, 500); });
    const ClaimResult claim = Await(result);
    // Restored before the assertions, as in the test above.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver) << value;
    EXPECT_EQ(claim.reply.out, "listed\n");
}

INSTANTIATE_TEST_SUITE_P(Runtime, EveryEnvironment, ::testing::Values("unset", "", "relative", "other"));

// A caller that gave up before the running copy got to its request (a busy
// event loop) was told it failed: the copy must not carry it out later.
TEST(SingleCopy, RequestOfACallerThatGaveUpIsNeverCarriedOut)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) { return CommandOutcome{++served, "", ""}; }));

    SingleCopy second(home.Dir());
    bool delivered = false;
    // The event loop does not turn while the caller waits.
    const auto reply = second.Send({"/", {"--add", "--in", "20s", "--popup", "x"}}, 300, &delivered);
    EXPECT_FALSE(reply);
    QElapsedTimer timer;
    timer.start();
    // The loop then turns for a full second, giving the copy every chance to read the abandoned
    // request; served must stay at zero.
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents();
    EXPECT_EQ(served, 0);
}

// Once the copy has taken the request, its answer is waited for however long it takes.
TEST(SingleCopy, CommandTakingLongerThanTheWaitIsStillAnswered)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) {
        ++served;
        // The handler blocks for 1200 ms, four times the 300 ms wait, yet the reply is still
        // awaited and arrives once.
        QThread::msleep(1200);
        return CommandOutcome{0, "done\n", ""};
    }));

    SingleCopy second(home.Dir());
    auto result = std::async(std::launch::async, [&] { return second.Send({"/", {"--import", "x"}}, 300); });
    const auto reply = Await(result);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->out, "done\n");
    EXPECT_EQ(served, 1);
}

// A command answered later from the event loop: the caller hears that the
// copy is working meanwhile and still takes the reply that follows.
TEST(SingleCopy, DeferredAnswerArrivesAfterKeepAlives)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.ListenDeferred([&served](const HandOverRequest&, SingleCopy::Answer answer) {
        ++served;
        // The answer comes from a timer 2500 ms later, long after the 300 ms wait; Deliver still
        // reports Answered with that reply.
        QTimer::singleShot(2500, [answer] { answer(CommandOutcome{0, "imported\n", ""}); });
    }));

    SingleCopy second(home.Dir());
    auto result = std::async(std::launch::async, [&] { return second.Deliver({"/", {"--import", "x"}}, 300); });
    const SingleCopy::Delivery delivery = Await(result);
    ASSERT_EQ(delivery.outcome, SingleCopy::Delivery::Outcome::Answered);
    EXPECT_EQ(delivery.reply.out, "imported\n");
    EXPECT_EQ(served, 1);
}

TEST(SingleCopy, SecondStartHandsItsArgumentsToTheRunningCopy)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    std::vector<HandOverRequest> seen;
    ASSERT_TRUE(first.Listen([&seen](const HandOverRequest& r) {
        seen.push_back(r);
        // Exit code 7 for any arguments and a counter in out let the test see that the reply came
        // from this handler and that it ran once.
        return CommandOutcome{r.arguments.empty() ? 0 : 7, "out " + std::to_string(seen.size()), "err"};
    }));

    SingleCopy second(home.Dir());
    // A lock held by a live copy makes TryLock fail without a lock error, and both copies compute
    // the same socket path.
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.LockError());
    EXPECT_EQ(second.SocketPath(), first.SocketPath());

    const HandOverRequest request{"/somewhere", {"最小化"}};
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(second, request, 3000); });
    const ClaimResult claim = Await(result);
    ASSERT_EQ(claim.role, ClaimResult::Role::HandedOver);
    EXPECT_EQ(claim.reply, (CommandOutcome{7, "out 1", "err"}));
    ASSERT_EQ(seen.size(), 1u);
    // The request arrives exactly as it was sent.
    EXPECT_EQ(seen[0], request);
}

// The same folder named through a symbolic link holds the same lock, so it
// must reach the same running copy.
TEST(SingleCopy, FolderNamedThroughALinkMeetsTheSameCopy)
{
    test::TempHome home;
    const auto link = home.Dir().parent_path() / (home.Dir().filename().string() + "-link");
    std::filesystem::create_directory_symlink(home.Dir(), link);
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    SingleCopy second(link);
    EXPECT_FALSE(second.TryLock());
    // The folder named through the link must lead to the same socket path as the real folder.
    EXPECT_EQ(second.SocketPath(), first.SocketPath());
    std::filesystem::remove(link);
}

TEST(SingleCopy, PeerSendingGarbageIsDroppedAndTheNextServed)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    ASSERT_TRUE(first.TryLock());
    int served = 0;
    ASSERT_TRUE(first.Listen([&served](const HandOverRequest&) { return CommandOutcome{++served, "", ""}; }));

    // Frames announcing more than any request may hold.
    const std::size_t over = kHandOverMaxRequest + 1;
    // Big-endian length one past kHandOverMaxRequest, written like the Be32 helper.
    const char overHeader[] = {static_cast<char>(over >> 24), static_cast<char>(over >> 16),
                               static_cast<char>(over >> 8), static_cast<char>(over)};
    // The all-ones header and the one-over header must both be dropped without an answer.
    const QByteArray headers[] = {QByteArray("\xff\xff\xff\xff", 4), QByteArray(overHeader, 4)};
    for (const QByteArray& header : headers) {
        auto garbage = std::async(std::launch::async, [&] {
            QLocalSocket s;
            // The socket path's leading '@' marks an abstract name, so the option is set and the
            // '@' is dropped.
            s.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
            s.connectToServer(first.SocketPath().mid(1));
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
    // Exit code 1 is the first ++served, which proves that neither garbage connection reached the
    // handler and that the server kept serving.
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
        // The 1500 ms handler sits within the 3000 ms wait; the output "row 1" and served being
        // one show that the request was not sent twice.
        QThread::msleep(1500);
        return CommandOutcome{0, "row " + std::to_string(served) + "\n", ""};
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
    // 3 MiB, which is 3 << 20 = 3145728 bytes, more than a request may hold; replies must arrive
    // whole anyway.
    const std::string big(3u << 20, 'x');
    ASSERT_TRUE(first.Listen([&big](const HandOverRequest&) { return CommandOutcome{0, big, ""}; }));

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
        // The copy ends at the closing brace; its lock and address must then be free for the next
        // copy.
        ASSERT_TRUE(first.Listen([](const HandOverRequest&) { return CommandOutcome{}; }));
    }
    SingleCopy next(home.Dir());
    EXPECT_TRUE(next.TryLock());
    EXPECT_TRUE(next.Listen([](const HandOverRequest&) { return CommandOutcome{}; }));
}

// A copy that died holding the lock (killed, crashed) does not keep later starts out.
TEST(SingleCopy, LockOfACrashedCopyIsTakenOver)
{
    test::TempHome home;
    const std::string lockPath = (home.Dir() / "Vornix时间.lock").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(QString::fromStdString(lockPath));
        // _exit skips QLockFile's destructor, so the lock file stays behind and names a process
        // that no longer exists.
        _exit(lock.tryLock(0) ? 0 : 1);  // no unlock: as if it crashed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(lockPath));

    SingleCopy next(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(next, {"/", {}}, 3000); });
    // The stale lock is taken over, and the claim becomes the first copy.
    EXPECT_EQ(Await(result).role, ClaimResult::Role::First);
}

// Lock files that name no live holder on this machine.
struct LockCase {
    const char* name;
    std::string content;
    bool taken;               // the lock is taken without asking
    std::string foreignHost;  // else: the host the lock names
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockFileLeft : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockFileLeft, IsTakenOverOrNamesItsHolder)
{
    const LockCase& c = GetParam();
    test::TempHome home;
    // A lock file with the case's content is left in the folder before any copy starts.
    test::WriteFileBytes(home.Dir() / "Vornix时间.lock", c.content);
    SingleCopy next(home.Dir());
    auto result = std::async(std::launch::async, [&] { return ClaimDataFolder(next, {"/", {}}, 300); });
    const ClaimResult claim = Await(result);
    if (c.taken) {
        EXPECT_EQ(claim.role, ClaimResult::Role::First);
        return;
    }
    // A lock naming another host is never taken silently; its host and process number are
    // reported.
    ASSERT_EQ(claim.role, ClaimResult::Role::ForeignLock);
    EXPECT_EQ(claim.holderHost, c.foreignHost);
    EXPECT_EQ(claim.holderProcess, 4242);
    // Not silently, but on request.
    EXPECT_FALSE(next.TryLock());
    // Only an explicit take-over frees the lock for TryLock.
    EXPECT_TRUE(next.TakeOverLock());
    EXPECT_TRUE(next.TryLock());
}

// Empty, garbage and process-less lock files are taken over; only a lock that names a host and a
// process is reported as foreign.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileLeft,
    ::testing::Values(LockCase{"Empty", "", true, ""},
                      LockCase{"Garbage", "not a lock\n\xff\xfe", true, ""},
                      LockCase{"NoProcessNumber", "\nVornix时间\n\n", true, ""},
                      LockCase{"OtherMachine", "4242\nVornix时间\nu盘那台电脑\n", false, "u盘那台电脑"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleCopy, LiveCopyThatNeverAnswersIsGivenUpOn)
{
    test::TempHome home;
    SingleCopy first(home.Dir());
    // The copy holds the lock but never calls Listen, so nothing can answer.
    ASSERT_TRUE(first.TryLock());  // holds the lock but never listens

    SingleCopy second(home.Dir());
    QElapsedTimer timer;
    timer.start();
    // With a 300 ms wait, the claim must give up with NoAnswer well within three seconds.
    EXPECT_EQ(ClaimDataFolder(second, {"/", {}}, 300).role, ClaimResult::Role::NoAnswer);
    EXPECT_LT(timer.elapsed(), 3000);
}

}  // namespace
}  // namespace vornix
