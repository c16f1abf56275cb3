#pragma once
// One running copy per data folder: a lock file in the folder, and a local
// socket on which the running copy answers later starts.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "instance/HandOver.h"

class QLocalServer;
class QLockFile;

namespace vornix {

class SingleCopy final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<CommandOutcome(const HandOverRequest&)>;
    // Answers later, on the GUI thread, by calling `answer` once; the caller
    // is told the copy is working meanwhile.
    using Answer = std::function<void(CommandOutcome)>;
    using DeferredHandler = std::function<void(const HandOverRequest&, Answer answer)>;

    // What became of one request.
    struct Delivery {
        enum class Outcome {
            NoCopy,       // nothing of ours listens
            Refused,      // only another user's socket at the address: nothing sent to it
            NotStarted,   // the copy did not take it in time; it will never run it
            Answered,
            Interrupted,  // the copy took it and went away before answering: it may have run
        } outcome = Outcome::NoCopy;
        CommandOutcome reply;
        unsigned foreignUser = 0;  // Refused: whose socket it was
    };

    // The address is drawn when listening and written into the folder's lock.
    explicit SingleCopy(const std::filesystem::path& dataDirectory, QObject* parent = nullptr);
    ~SingleCopy() override;

    // Takes the folder's lock, also from a copy that crashed holding it. False
    // while another living copy holds it, or when the lock cannot be written
    // (LockError() is then true).
    bool TryLock();
    bool LockError() const { return lockError_; }
    // The lock names a process on another machine (a data folder on a USB
    // stick or a network share): whether it still runs cannot be told from
    // here, so it is taken only when the user says so.
    bool ForeignLock(QString* host = nullptr, qint64* process = nullptr) const;
    bool TakeOverLock();

    // Answers later starts from the event loop. False when the socket cannot be made.
    bool Listen(Handler handler);
    bool ListenDeferred(DeferredHandler handler);

    // Sends one request to the running copy. `timeoutMs` bounds the wait
    // until the copy takes the request; once taken, its answer is awaited
    // however long the command runs.
    Delivery Deliver(const HandOverRequest& request, int timeoutMs) const;
    // The reply, or nothing; `delivered` tells whether the request went out.
    std::optional<CommandOutcome> Send(const HandOverRequest& request, int timeoutMs,
                                       bool* delivered = nullptr) const;

    // Stops answering and frees the folder (before the process ends without unwinding).
    void Release();

    // The address listened on, "@name" for an abstract one; before
    // listening, the one the folder's lock names (else the first slot).
    QString SocketPath() const;

private:
    void Serve();

    std::filesystem::path folder_;
    std::filesystem::path lockPath_;
    std::filesystem::path legacyPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    DeferredHandler handler_;
    bool lockError_ = false;
};

// Start-up's choice: take the lock, or hand the request to the running copy.
// Tries both until one works or `waitMs` has passed (a copy may be starting or
// ending). A request is never sent twice: a copy that does not take it within
// kHandOverReplyWaitMs never runs it; one that took it is waited for.
inline constexpr int kHandOverReplyWaitMs = 30000;
struct ClaimResult {
    enum class Role {
        First,
        HandedOver,
        NoAnswer,
        Refused,      // another user's socket at the address
        Interrupted,  // the copy went away while running the command
        ForeignLock,  // locked from another machine: see holder*
    } role;
    CommandOutcome reply;      // HandedOver: what the running copy answered
    unsigned foreignUser = 0;  // Refused
    std::string holderHost;    // ForeignLock
    qint64 holderProcess = 0;
};
ClaimResult ClaimDataFolder(SingleCopy& copy, const HandOverRequest& request, int waitMs);

}  // namespace vornix
