/*
 * Keeps one running copy per data folder. TryLock takes a lock file inside the folder, and the
 * copy that holds it calls Listen to answer later starts over a local socket, whose path comes
 * from the canonical folder, the runtime directory and the user id. A later start calls Send,
 * which writes one encoded request frame and reads one reply frame, all under a single deadline.
 * ClaimDataFolder alternates between TryLock and Send until one of them settles the start or the
 * wait runs out. Listen removes whatever socket already sits at the path, so the lock has to be
 * held first.
 */
#include "platform/qt/SingleCopy.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <cstdlib>

namespace vornix {

namespace {

// This counts only until a whole request frame has arrived: Serve stops the timer then, so a
// handler that is slow to answer does not get its peer aborted.
constexpr int kPeerTimeoutMs = 5000;  // a peer that sends nothing useful is dropped

QString PathText(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

}  // namespace

// The lock file is named inside the folder as given. The socket path is built from the folder's
// canonical form, so two spellings of one folder meet on the same socket.
SingleCopy::SingleCopy(const std::filesystem::path& dataDirectory, QObject* parent)
    : QObject(parent),
      lock_(std::make_unique<QLockFile>(PathText(dataDirectory / "Vornix时间.lock")))
{
    // An unset XDG_RUNTIME_DIR is passed to HandOverSocketPath as an empty string.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Keyed by the folder itself, however it is named (links, "..").
    std::error_code ec;
    auto folder = std::filesystem::weakly_canonical(dataDirectory, ec);
    // If canonicalising fails with a filesystem error, the path as given is used and construction
    // still succeeds.
    if (ec)
        folder = dataDirectory;
    socketPath_ = PathText(HandOverSocketPath(folder, runtime ? runtime : "", ::getuid()));
    // Only a dead holder makes the lock stale, never its age: a copy may run for months.
    lock_->setStaleLockTime(0);
}

SingleCopy::~SingleCopy()
{
    Release();
}

// The lock is unlocked only while this object holds it, so calling Release again, as the
// destructor does, changes nothing.
void SingleCopy::Release()
{
    if (server_)
        server_->close();
    if (lock_->isLocked())
        lock_->unlock();
}

// Returns true at once when this object already holds the lock, so the repeated rounds of
// ClaimDataFolder cost nothing. tryLock(0) never waits, and with the stale time of 0 set in the
// constructor, a lock is taken over only when its holder process is gone.
bool SingleCopy::TryLock()
{
    if (lock_->isLocked())
        return true;
    const bool locked = lock_->tryLock(0);
    // LockFailedError means another living copy holds the lock. Any other error, such as a
    // permission error, sets lockError_, and ClaimDataFolder then lets this copy run as the first
    // one anyway.
    lockError_ = !locked && lock_->error() != QLockFile::LockFailedError;
    return locked;
}

// The handler is replaced on every call, but the server is created only once. UserAccessOption
// limits the socket to the current user. A call made while the server is already listening keeps
// the existing socket.
bool SingleCopy::Listen(Handler handler)
{
    handler_ = std::move(handler);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleCopy::Serve);
    }
    if (server_->isListening())
        return true;
    // A socket left by a crashed copy; we hold the lock, so it is no one's.
    QLocalServer::removeServer(socketPath_);
    // If listen fails, the server object is kept, so a later call can try again.
    return server_->listen(socketPath_);
}

// Takes every pending connection in one go, since one newConnection signal may stand for several.
// Each peer gets its own FrameReader, which the readyRead lambda shares, and the peer deletes
// itself on disconnect; the timer is the peer's child and goes with it.
void SingleCopy::Serve()
{
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Until its request is whole; the answer itself may take longer.
        auto* timeout = new QTimer(peer);
        timeout->setSingleShot(true);
        // abort drops the connection at once, without writing anything still buffered.
        connect(timeout, &QTimer::timeout, peer, [peer] { peer->abort(); });
        timeout->start(kPeerTimeoutMs);
        auto reader = std::make_shared<FrameReader>();
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, reader, timeout] {
            // A request may arrive in several pieces. Next yields nothing until a whole frame is
            // buffered, and a reader that reports Failed ends the connection.
            const QByteArray bytes = peer->readAll();
            reader->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            auto payload = reader->Next();
            if (reader->Failed()) {
                peer->abort();
                return;
            }
            if (!payload)
                return;
            timeout->stop();
            // Each connection serves one request: once it is disconnected from readyRead, later
            // bytes are not read and the handler runs only once.
            disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
            auto request = DecodeRequest(*payload);
            if (!request) {
                peer->abort();
                return;
            }
            // With no handler set, a default-constructed reply is sent, so the peer still gets an
            // answer.
            const HandOverReply reply = handler_ ? handler_(*request) : HandOverReply{};
            const std::string frame = EncodeReply(reply);
            peer->write(frame.data(), static_cast<qint64>(frame.size()));
            peer->disconnectFromServer();  // after the reply is written
        });
    }
}

// Connecting, writing and reading all share one deadline, so timeoutMs bounds the whole exchange.
// delivered turns true as soon as write is called, so a caller never resends a request the running
// copy may already have seen.
std::optional<HandOverReply> SingleCopy::Send(const HandOverRequest& request, int timeoutMs,
                                              bool* delivered) const
{
    if (delivered)
        *delivered = false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // When no copy is listening, this fails with delivered still false, which lets ClaimDataFolder
    // try the lock again.
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    const std::string frame = EncodeRequest(request);
    socket.write(frame.data(), static_cast<qint64>(frame.size()));
    if (delivered)
        *delivered = true;  // some of it may be out already
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    // The reader is given kHandOverMaxReply as its limit. Bytes already buffered are read before
    // waiting again, because waitForReadyRead waits only for new data.
    FrameReader reader(kHandOverMaxReply);
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        const QByteArray bytes = socket.readAll();
        reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // The first whole frame decides the result, and any bytes after it are ignored.
        if (auto payload = reader.Next())
            return DecodeReply(*payload);
        if (reader.Failed())
            break;
    }
    return std::nullopt;
}

// Each round tries the lock first, then the running copy, and sleeps 50 ms between rounds.
// Example: with waitMs 2000 and a copy that has the lock but is not listening yet, each Send fails
// to connect, and after about 2 s the loop returns NoAnswer.
ClaimResult ClaimDataFolder(SingleCopy& copy, const HandOverRequest& request, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (copy.TryLock() || copy.LockError())
            return {ClaimResult::Role::First, {}};
        bool delivered = false;
        // The reply wait is always kHandOverReplyWaitMs, whatever waitMs is, so one round can
        // outlast the whole start-up wait.
        if (auto reply = copy.Send(request, kHandOverReplyWaitMs, &delivered))
            return {ClaimResult::Role::HandedOver, *reply};
        // Once the request was delivered, it is not sent again, even if no reply came.
        if (delivered)
            return {ClaimResult::Role::NoAnswer, {}};
        if (deadline.hasExpired())
            return {ClaimResult::Role::NoAnswer, {}};
        QThread::msleep(50);
    }
}

}  // namespace vornix
