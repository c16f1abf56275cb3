#pragma once
// The program's small HTTP client: a page as text, a resource as bytes, and a
// file download that runs on a reader thread of its own and reports progress.
// Everything read is bounded; cookies live in a user-only file beside the program.
// The libcurl layer under it is platform/CurlHttp.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/OwnedThreads.h"

namespace vornix {

// total and received in bytes, percent = received * 100 / total (integer
// part), speed in KB per second. Called on the download's reader thread.
using DownloadCallback =
    std::function<void(std::int64_t total, std::int64_t received, int percent, int speed)>;

// Called on the reader thread once every announced byte arrived, while the
// file is still a temporary beside the output (its path is given). Empty lets
// the file take the output's name; otherwise the file takes the name returned
// instead (same folder, no execute bits, never over an existing file, removed
// when that name is taken) and an existing output stays as it was.
using DownloadCheck = std::function<std::string(const std::string& temporaryPath)>;

enum class DownloadStart {
    Started,
    Busy,      // another download of the same slot is still running
    Failed,    // file, address or response unusable, or the slot stopped
};

inline constexpr std::size_t kMaxPageBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxResourceBytes = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kPageTimeLimit{30000};
inline constexpr std::chrono::milliseconds kResourceTimeLimit{60000};

// One download at a time, and the owner of its reader thread. Clients made
// on the same slot share that limit; the slot outlives them and ends the
// download (cancelled, its reader joined) when it goes.
class DownloadSlot {
public:
    DownloadSlot();
    ~DownloadSlot();
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;

    bool Running() const;
    // Waits until no download runs; false if one still runs after timeoutMs.
    bool WaitForEnd(int timeoutMs) const;
    // Ends the running download soon (within a second), leaving no file behind.
    void Cancel();
    // Quitting: cancels the running download; none starts afterwards.
    void RequestStop();
    // RequestStop, then waits for the reader until `until`; one still
    // running then is left to the process's end. Returns how many were left.
    int StopUntil(std::chrono::steady_clock::time_point until);
    // Cancels and waits for the reader; later downloads still start.
    void Stop();

    struct State;

private:
    friend class HttpClient;
    std::shared_ptr<State> state_;  // shared with the reader
    OwnedThreads readers_;
};

class HttpClient {
public:
    // Downloads through a slot of its own.
    HttpClient();
    // Downloads through `downloads`, which outlives the client.
    explicit HttpClient(DownloadSlot& downloads);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // method: empty or "GET", or "POST"; anything else sends nothing. headers
    // is completed in place with the default Accept, Referer and
    // Accept-Language lines. On a failure before sending, the result is 255
    // zero bytes; a failed send or read gives a short or empty body, and a
    // body longer than maxBytes gives an empty one.
    // A request that takes longer than its time limit (the resource limit
    // unless timeLimit is given) gives an empty body.
    std::string Request(const std::string& address, const std::string& method,
                        const std::string& proxy, std::string& headers,
                        const std::string& postData, std::size_t maxBytes = kMaxResourceBytes,
                        std::chrono::milliseconds timeLimit = std::chrono::milliseconds::zero());
    std::string Request(const std::string& address, std::size_t maxBytes = kMaxResourceBytes);

    // The body as UTF-8 text up to its first zero byte. The bytes are GBK
    // unless the response declares UTF-8 or starts with a UTF-8 byte-order
    // mark. wide = 1 reads the body as UTF-16LE instead. A page longer than
    // kMaxPageBytes, or slower than the page time limit, reads as empty, as if
    // the address could not be opened.
    std::string GetPageText(const std::string& address, int wide = 0);

    // Overall time limits of a page and of any other resource (a screenshot);
    // a trickling server cannot hold a check for longer.
    void SetTimeLimits(std::chrono::milliseconds page, std::chrono::milliseconds resource)
    {
        pageLimit_ = page;
        resourceLimit_ = resource;
    }
    // Once the flag is set, a request ends soon and gives an empty body.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Starts a download and returns once the response is open; the transfer
    // goes on on its own thread into a new temporary file beside the output,
    // which replaces the output only once all announced bytes arrived; on any
    // failure an existing file of that name stays as it was. False when the
    // temporary file cannot be made, the address cannot be opened, no numeric
    // Content-Length came after `tries` attempts (0: 5), or another download
    // is still running.
    bool DownloadToFile(DownloadCallback callback, const std::string& address,
                        const std::string& savePath, int tries = 0);
    // The same, telling a running download apart from other failures; with
    // a check, only a file it passes takes the output's name. The last report
    // (100 percent) comes after the check either way.
    DownloadStart StartDownload(DownloadCallback callback, const std::string& address,
                                const std::string& savePath, int tries = 0, DownloadCheck check = {});

    // Where DownloadToFile writes for these arguments.
    static std::string OutputPathFor(const std::string& address, const std::string& savePath);

    DownloadSlot& Downloads() { return *downloads_; }

    // The host ends at the first '/', '?' or '#' after the scheme; an address
    // with a user-info part ('@' before that), another scheme, or characters
    // a host name cannot hold has no host (empty), and PortOf gives 0 for it.
    static std::string HostOf(std::string_view address);
    static int PortOf(std::string_view address);
    static std::string PathOf(std::string_view address);
    // The address the client really connects to: scheme, HostOf, PortOf and
    // PathOf put together; empty when the address is refused.
    static std::string ConnectAddress(std::string_view address);

    static std::filesystem::path CookieFilePath();   // AppDirectory() / "Vornix时间.cookies"

    const std::string& Body() const { return body_; }
    const std::string& ResponseHeaders() const { return responseHeaders_; }
    // Body bytes taken from the network by the last Request, at most its limit.
    std::size_t BytesReceived() const { return bytesReceived_; }

private:
    std::unique_ptr<DownloadSlot> ownDownloads_;
    DownloadSlot* downloads_;
    std::string body_;
    std::string responseHeaders_;
    std::size_t bytesReceived_ = 0;
    std::chrono::milliseconds pageLimit_ = kPageTimeLimit;
    std::chrono::milliseconds resourceLimit_ = kResourceTimeLimit;
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace vornix
