/*
 * Keeps a data folder to one running copy of the program and carries a later start's request to
 * that copy. The first copy takes a QLockFile in the folder, binds an abstract Unix socket under a
 * random name and appends that name to the lock file. A later start reads the name from the lock,
 * falls back to fixed slot addresses and an older socket path, checks that the peer runs as the
 * same user, and then exchanges request, Ready, Go and reply with it. Serve runs the same exchange
 * on the event loop and sends Working signals while the handler runs. ClaimDataFolder loops over
 * TryLock and Deliver until this start becomes the first copy, hands its request over, or gives
 * up.
 */
#include "instance/qt/SingleCopy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Log.h"

namespace vornix {

namespace {

// This limit covers only the time until the request is whole and Go has arrived; it restarts after
// Ready is sent.
constexpr int kPeerTimeoutMs = 5000;  // a peer that sends nothing useful is dropped
// Interval between Working signals sent while the handler runs.
constexpr int kWorkingEveryMs = 1000;

QString PathText(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// An abstract name when it starts with '@', else a path.
socklen_t Address(const std::string& address, sockaddr_un& to)
{
    std::memset(&to, 0, sizeof to);
    to.sun_family = AF_UNIX;
    const bool abstract = !address.empty() && address.front() == '@';
    const std::size_t n = address.size();
    // Returns 0 when the name does not fit, and callers treat 0 as unusable; the >= check leaves
    // room for a path's terminating NUL.
    if (n >= sizeof to.sun_path)
        return 0;
    std::memcpy(to.sun_path, address.data(), n);
    if (abstract)
        to.sun_path[0] = '\0';
    // "@abc" (n=4) gives the offset plus 4, because an abstract name is length-delimited and its
    // '@' has become the leading NUL; "/run/x" (n=6) gives the offset plus 7 to include the
    // terminator.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + (abstract ? 0 : 1));
}

std::optional<unsigned> PeerUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    // SO_PEERCRED is the kernel's record of the peer process's credentials; only the user id is
    // used here.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return std::nullopt;
    return cred.uid;
}

int Remaining(const QDeadlineTimer& deadline)
{
    // -1 makes poll wait without a limit, matching a Forever deadline.
    return deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
}

bool SendAll(int fd, std::string_view bytes, const QDeadlineTimer& deadline)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The non-blocking socket is full, so the loop waits until it is writable; an expired
        // deadline, a poll timeout or a poll error fails the send.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (deadline.hasExpired() || ::poll(&p, 1, Remaining(deadline)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Owns one descriptor and closes it on scope exit, unless release hands it on.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Random bytes from the kernel; nothing when it has none to give.
std::optional<std::string> RandomBytes(std::size_t n)
{
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        // getrandom may return fewer bytes than asked, so the loop fills the rest piece by piece;
        // an error or a zero return gives nothing.
        const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(r);
    }
    return bytes;
}

// The address the lock file names, when the file is ours; another user's
// file (a folder others may write) is not believed.
std::optional<std::string> AddressInLockFile(const std::filesystem::path& lockPath)
{
    // O_NOFOLLOW refuses a symlink and O_NONBLOCK keeps a FIFO placed there from blocking the
    // open; fstat then requires a regular file owned by this user.
    Fd fd(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    char buffer[4096];
    std::string text;
    ssize_t n;
    // Collects at most 4096 bytes in total, each read asking only for what is left, so a longer
    // file is cut off.
    while (text.size() < sizeof buffer && (n = ::read(fd.get(), buffer, sizeof buffer - text.size())) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return HandOverAddressInLock(text);
}

// Keeps the lock file from other users' eyes, then writes where we listen.
bool WriteAddressIntoLock(const std::filesystem::path& lockPath, const std::string& address)
{
    // O_APPEND puts the address line after what QLockFile wrote into the file.
    Fd fd(::open(lockPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return false;
    ::fchmod(fd.get(), S_IRUSR | S_IWUSR);  // a folder on a FAT stick cannot: its name is useless to others anyway
    const std::string line = HandOverAddressLine(address);
    // A short write counts as failure.
    return ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// One request on one connected socket of our own user.
SingleCopy::Delivery Converse(int fd, const HandOverRequest& request, int timeoutMs)
{
    using Outcome = SingleCopy::Delivery::Outcome;
    // The deadline bounds sending the request and waiting for Ready; after Go it becomes Forever,
    // so a long command is waited out.
    QDeadlineTimer deadline(timeoutMs);
    if (!SendAll(fd, EncodeRequest(request), deadline))
        return {Outcome::NotStarted, {}, 0};
    FrameReader reader(kHandOverMaxReply);
    bool taken = false;  // we said go: from now on the answer is waited for
    char buffer[65536];
    for (;;) {
        while (auto payload = reader.Next()) {
            if (auto signal = DecodeSignal(*payload)) {
                // Only the first Ready is answered with Go; later signals such as Working just
                // keep the loop reading.
                if (*signal == HandOverSignal::Ready && !taken) {
                    if (!SendAll(fd, EncodeSignal(HandOverSignal::Go), deadline))
                        return {Outcome::NotStarted, {}, 0};
                    taken = true;
                    deadline = QDeadlineTimer(QDeadlineTimer::Forever);
                }
                continue;
            }
            if (auto reply = DecodeReply(*payload))
                return {Outcome::Answered, std::move(*reply), 0};
            // Any payload that is neither a signal nor a reply ends the exchange.
            return {taken ? Outcome::Interrupted : Outcome::NotStarted, {}, 0};
        }
        if (reader.Failed())
            return {taken ? Outcome::Interrupted : Outcome::NotStarted, {}, 0};
        pollfd p{fd, POLLIN, 0};
        // An expired deadline counts as a timeout without calling poll.
        const int ready = deadline.hasExpired() ? 0 : ::poll(&p, 1, Remaining(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {Outcome::NotStarted, {}, 0};  // never taken: the copy drops it
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Readiness without data (EAGAIN) or an interrupted recv just goes round the loop again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // n == 0 means the peer closed the connection.
        if (n <= 0)
            return {taken ? Outcome::Interrupted : Outcome::NotStarted, {}, 0};
        reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace

SingleCopy::SingleCopy(const std::filesystem::path& dataDirectory, QObject* parent)
    : QObject(parent),
      lockPath_(dataDirectory / "Vornix时间.lock"),
      lock_(std::make_unique<QLockFile>(PathText(lockPath_)))
{
    // Keyed by the folder itself, however it is named (links, "..").
    std::error_code ec;
    // Resolves links and ".." for the parts that exist; on error the path is used as given.
    folder_ = std::filesystem::weakly_canonical(dataDirectory, ec);
    if (ec)
        folder_ = dataDirectory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    legacyPath_ = HandOverSocketPath(folder_, runtime ? runtime : "", ::getuid());
    // Only in a folder of our own that no one else can write (not /tmp, not
    // a runtime folder of someone else).
    struct stat place {};
    // lstat keeps a symlink from being followed; the folder must be a directory owned by this user
    // with no group or other write bits (022).
    if (::lstat(legacyPath_.parent_path().c_str(), &place) != 0 || !S_ISDIR(place.st_mode) ||
        place.st_uid != ::getuid() || (place.st_mode & 022) != 0)
        legacyPath_.clear();
    // Only a dead holder makes the lock stale, never its age: a copy may run for months.
    lock_->setStaleLockTime(0);
}

SingleCopy::~SingleCopy()
{
    Release();
}

void SingleCopy::Release()
{
    if (server_)
        server_->close();
    if (lock_->isLocked())
        lock_->unlock();
}

bool SingleCopy::TryLock()
{
    if (lock_->isLocked())
        return true;
    // A timeout of 0 tries once and does not wait.
    bool locked = lock_->tryLock(0);
    qint64 pid = 0;
    QString host, app;
    // getLockInfo fails on an empty or unreadable file, which is the only case treated as stale
    // here.
    if (!locked && lock_->error() == QLockFile::LockFailedError && !lock_->getLockInfo(&pid, &host, &app)) {
        // Empty or unreadable: it names no holder. Removing it fails while a
        // copy here that is just writing it holds its lock.
        if (lock_->removeStaleLockFile())
            locked = lock_->tryLock(0);
    }
    // Set for failures other than another holder, such as a permission error; ClaimDataFolder then
    // goes on as the first copy.
    lockError_ = !locked && lock_->error() != QLockFile::LockFailedError;
    return locked;
}

bool SingleCopy::ForeignLock(QString* host, qint64* process) const
{
    if (lock_->isLocked())
        return false;
    qint64 pid = 0;
    QString machine, app;
    // An empty host, or this machine's own host name, is not foreign.
    if (!lock_->getLockInfo(&pid, &machine, &app) || machine.isEmpty() ||
        machine == QSysInfo::machineHostName())
        return false;
    if (host)
        *host = machine;
    if (process)
        *process = pid;
    return true;
}

bool SingleCopy::TakeOverLock()
{
    // Refused while a process here still holds the file's lock.
    lock_->removeStaleLockFile();
    return TryLock();
}

bool SingleCopy::Listen(Handler handler)
{
    // Wraps a synchronous handler as a deferred one; with no handler, every request gets an empty
    // outcome.
    return ListenDeferred([handler = std::move(handler)](const HandOverRequest& request, Answer answer) {
        answer(handler ? handler(request) : CommandOutcome{});
    });
}

bool SingleCopy::ListenDeferred(DeferredHandler handler)
{
    // The handler is replaced even when the server is already listening.
    handler_ = std::move(handler);
    if (!server_) {
        server_ = new QLocalServer(this);
        connect(server_, &QLocalServer::newConnection, this, &SingleCopy::Serve);
    }
    if (server_->isListening())
        return true;
    if (!lock_->isLocked())
        return false;  // later starts find the address in the lock: it must be ours
    // A name nobody can know before it is bound, so nobody can take it first.
    // Another draw only if the very same name is in use.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto random = RandomBytes(16);
        if (!random)
            break;
        const std::string name = RandomHandOverAddress(::getuid(), *random);
        sockaddr_un to{};
        // The '@' prefix makes Address build an abstract name.
        const socklen_t size = Address("@" + name, to);
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0 || size == 0)
            return false;
        // EADDRINUSE draws a new name, up to four draws in all; any other bind error gives up.
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&to), size) != 0) {
            if (errno == EADDRINUSE)
                continue;
            return false;
        }
        // QLocalServer::listen adopts the descriptor, which is already bound and listening with a
        // backlog of 16.
        if (::listen(fd.get(), 16) != 0 || !server_->listen(fd.get()))
            return false;
        fd.release();  // the server owns it now
        // On failure the server is closed, but the lock stays held.
        if (!WriteAddressIntoLock(lockPath_, name)) {
            server_->close();
            return false;
        }
        socketPath_ = QString::fromStdString("@" + name);
        return true;
    }
    LogWarning(LogArea::Instance, "no free hand-over address could be drawn");
    return false;
}

QString SingleCopy::SocketPath() const
{
    // Falls back to the address in the lock file, and then to fixed slot 0.
    if (server_ && server_->isListening())
        return socketPath_;
    if (const auto address = AddressInLockFile(lockPath_))
        return QString::fromStdString("@" + *address);
    return QString::fromStdString("@" + HandOverAddress(folder_, ::getuid(), 0));
}

void SingleCopy::Serve()
{
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        // Deleting on disconnect ends the peer's life, and the timers created below as its
        // children go with it.
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto user = PeerUser(static_cast<int>(peer->socketDescriptor()));
        // Another user gets a single refusal frame with no exchange, and the connection is closed.
        if (!user || *user != ::getuid()) {
            LogWarning(LogArea::Instance, "refused a hand-over request from user " +
                                              (user ? std::to_string(*user) : std::string("unknown")));
            const std::string frame = EncodeReply({1, {}, "Vornix时间不接受另一个用户的请求\n"});
            peer->write(frame.data(), static_cast<qint64>(frame.size()));
            peer->disconnectFromServer();
            continue;
        }
        // Until its request is whole and the caller says go; the answer itself may take longer.
        auto* timeout = new QTimer(peer);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, peer, [peer] { peer->abort(); });
        timeout->start(kPeerTimeoutMs);
        // Shared so that the reader and the request persist across readyRead calls.
        auto reader = std::make_shared<FrameReader>();
        auto request = std::make_shared<std::optional<HandOverRequest>>();
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, reader, timeout, request] {
            const QByteArray bytes = peer->readAll();
            reader->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            auto payload = reader->Next();
            if (reader->Failed()) {
                peer->abort();
                return;
            }
            if (!payload)
                return;
            // The first frame must be a valid request; anything else aborts the connection.
            if (!*request) {
                *request = DecodeRequest(*payload);
                if (!*request) {
                    peer->abort();
                    return;
                }
                const std::string ready = EncodeSignal(HandOverSignal::Ready);
                peer->write(ready.data(), static_cast<qint64>(ready.size()));
                // Gives the caller another 5000 ms to send Go.
                timeout->start(kPeerTimeoutMs);
                // Go may arrive in the same chunk as the request.
                payload = reader->Next();
                if (!payload)
                    return;
            }
            // Any frame other than Go aborts the connection.
            if (DecodeSignal(*payload) != HandOverSignal::Go) {
                peer->abort();
                return;
            }
            timeout->stop();
            // After Go, further bytes from the caller are not read.
            disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
            auto* working = new QTimer(peer);
            connect(working, &QTimer::timeout, peer, [peer] {
                const std::string frame = EncodeSignal(HandOverSignal::Working);
                peer->write(frame.data(), static_cast<qint64>(frame.size()));
            });
            working->start(kWorkingEveryMs);
            // QPointer becomes null once the peer is deleted, so a late answer to a caller that
            // has gone writes nothing.
            QPointer<QLocalSocket> caller(peer);
            // Makes the answer take effect once; later calls are ignored.
            auto answered = std::make_shared<bool>(false);
            handler_(**request, [caller, working, answered](CommandOutcome reply) {
                if (*answered || !caller)
                    return;
                *answered = true;
                working->stop();
                const std::string frame = EncodeReply(reply);
                caller->write(frame.data(), static_cast<qint64>(frame.size()));
                caller->disconnectFromServer();  // after the reply is written
            });
        });
    }
}

SingleCopy::Delivery SingleCopy::Deliver(const HandOverRequest& request, int timeoutMs) const
{
    // Addresses are tried in order: the one in the lock file, then the fixed slots, then the older
    // socket path.
    std::vector<std::string> addresses;
    if (const auto address = AddressInLockFile(lockPath_))
        addresses.push_back("@" + *address);
    for (int slot = 0; slot < kHandOverSlots; ++slot)  // a copy started before an upgrade
        addresses.push_back("@" + HandOverAddress(folder_, ::getuid(), slot));
    if (!legacyPath_.empty())
        addresses.push_back(legacyPath_.string());  // a copy started before an upgrade
    Delivery result;
    for (const std::string& address : addresses) {
        sockaddr_un to{};
        const socklen_t size = Address(address, to);
        if (size == 0)
            continue;
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // A failure to create a socket ends all attempts with the result so far.
        if (fd.get() < 0)
            return result;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), size) != 0)
            continue;  // nobody there, or a backlog full (the next round tries again)
        const auto user = PeerUser(fd.get());
        if (!user || *user != ::getuid()) {
            // Not ours: nothing is sent to it, nothing it says is believed.
            result = {Delivery::Outcome::Refused, {}, user.value_or(~0u)};
            continue;
        }
        // The first connection to a copy of this user converses, and no further address is tried.
        return Converse(fd.get(), request, timeoutMs);
    }
    return result;
}

std::optional<CommandOutcome> SingleCopy::Send(const HandOverRequest& request, int timeoutMs,
                                               bool* delivered) const
{
    Delivery delivery = Deliver(request, timeoutMs);
    // True whenever the request reached a copy of this user, even when no answer came back.
    if (delivered)
        *delivered = delivery.outcome == Delivery::Outcome::NotStarted ||
                     delivery.outcome == Delivery::Outcome::Interrupted ||
                     delivery.outcome == Delivery::Outcome::Answered;
    if (delivery.outcome == Delivery::Outcome::Answered)
        return std::move(delivery.reply);
    return std::nullopt;
}

ClaimResult ClaimDataFolder(SingleCopy& copy, const HandOverRequest& request, int waitMs)
{
    using Outcome = SingleCopy::Delivery::Outcome;
    using Role = ClaimResult::Role;
    auto result = [](Role role, CommandOutcome reply = {}) {
        ClaimResult r{role, std::move(reply), 0, {}, 0};
        return r;
    };
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        // A lock error also counts as First, so the program proceeds without the lock.
        if (copy.TryLock() || copy.LockError())
            return result(Role::First);
        QString host;
        qint64 process = 0;
        const bool foreign = copy.ForeignLock(&host, &process);
        SingleCopy::Delivery delivery = copy.Deliver(request, kHandOverReplyWaitMs);
        switch (delivery.outcome) {
        case Outcome::Answered:
            return result(Role::HandedOver, std::move(delivery.reply));
        // A copy that took the connection but never started the request is not tried again.
        case Outcome::NotStarted:
            return result(Role::NoAnswer);
        case Outcome::Interrupted:
            return result(Role::Interrupted);
        case Outcome::Refused:
        case Outcome::NoCopy:
            break;
        }
        if (foreign) {
            // Nothing of ours answers here; the holder may live on that machine.
            ClaimResult r = result(Role::ForeignLock);
            r.holderHost = host.toStdString();
            r.holderProcess = process;
            return r;
        }
        // Refused or NoCopy is retried every 50 ms until waitMs runs out; waitMs 1000 allows about
        // 20 rounds, fewer when Deliver itself takes time.
        if (deadline.hasExpired()) {
            ClaimResult r = result(delivery.outcome == Outcome::Refused ? Role::Refused : Role::NoAnswer);
            r.foreignUser = delivery.foreignUser;
            return r;
        }
        QThread::msleep(50);
    }
}

}  // namespace vornix
