#pragma once
// One running copy per data folder: a lock file in the folder, and a local
// socket on which the running copy answers later starts.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/HandOver.h"

class QLocalServer;
class QLockFile;

namespace vornix {

class SingleCopy final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HandOverReply(const HandOverRequest&)>;

    // The socket comes from HandOverSocketPath() for this folder.
    explicit SingleCopy(const std::filesystem::path& dataDirectory, QObject* parent = nullptr);
    ~SingleCopy() override;

    // Takes the folder's lock, also from a copy that crashed holding it. False
    // while another living copy holds it, or when the lock cannot be written
    // (LockError() is then true).
    bool TryLock();
    bool LockError() const { return lockError_; }

    // Answers later starts from the event loop. False when the socket cannot be made.
    bool Listen(Handler handler);

    // Sends one request to the running copy and waits for its reply; nothing
    // when no copy answers within the time. `delivered` tells whether the
    // request went out: the copy may then have acted on it, so it is not sent again.
    std::optional<HandOverReply> Send(const HandOverRequest& request, int timeoutMs,
                                      bool* delivered = nullptr) const;

    // Stops answering and frees the folder (before the process ends without unwinding).
    void Release();

    const QString& SocketPath() const { return socketPath_; }

private:
    void Serve();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    Handler handler_;
    bool lockError_ = false;
};

// Start-up's choice: take the lock, or hand the request to the running copy.
// Tries both until one works or `waitMs` has passed (a copy may be starting or
// ending). A request that reached the copy is never sent twice: its reply is
// awaited up to kHandOverReplyWaitMs, a task command may take a moment.
inline constexpr int kHandOverReplyWaitMs = 30000;
struct ClaimResult {
    enum class Role { First, HandedOver, NoAnswer } role;
    HandOverReply reply;  // HandedOver: what the running copy answered
};
ClaimResult ClaimDataFolder(SingleCopy& copy, const HandOverRequest& request, int waitMs);

}  // namespace vornix
