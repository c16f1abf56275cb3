#pragma once
// The program's small HTTP client: a page as text, a resource as bytes, and a
// file download that runs on a reader thread of its own and reports progress.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vornix {

// total and received in bytes, percent = received * 100 / total (integer
// part), speed in KB per second. Called on the download's reader thread.
using DownloadCallback =
    std::function<void(std::int64_t total, std::int64_t received, int percent, int speed)>;

class HttpClient {
public:
    // method: empty or "GET", or "POST"; anything else sends nothing. headers
    // is completed in place with the default Accept, Referer and
    // Accept-Language lines. On a failure before sending, the result is 255
    // zero bytes; a failed send or read gives a short or empty body.
    std::string Request(const std::string& address, const std::string& method,
                        const std::string& proxy, std::string& headers,
                        const std::string& postData);
    std::string Request(const std::string& address);

    // The body as UTF-8 text up to its first zero byte. The bytes are GBK
    // unless the response declares UTF-8 or starts with a UTF-8 byte-order
    // mark. wide = 1 reads the body as UTF-16LE instead.
    std::string GetPageText(const std::string& address, int wide = 0);

    // Starts a download and returns once the response is open; the transfer
    // goes on on its own thread. False when the file cannot be opened, the
    // address cannot be opened, no numeric Content-Length came after `tries`
    // attempts (0: 5), or another download is still running.
    bool DownloadToFile(DownloadCallback callback, const std::string& address,
                        const std::string& savePath, int tries = 0);

    // Where DownloadToFile writes for these arguments.
    static std::string OutputPathFor(const std::string& address, const std::string& savePath);

    static bool DownloadRunning();
    // Waits until no download runs; false if one still runs after timeoutMs.
    static bool WaitForDownloadEnd(int timeoutMs);

    static std::string HostOf(std::string_view address);
    static int PortOf(std::string_view address);
    static std::string PathOf(std::string_view address);

    const std::string& Body() const { return body_; }
    const std::string& ResponseHeaders() const { return responseHeaders_; }

private:
    std::string body_;
    std::string responseHeaders_;
};

}  // namespace vornix
