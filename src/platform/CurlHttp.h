#pragma once
// Our layer over libcurl: one blocking HTTP exchange, or a response whose body
// is pulled block by block. http:// and https:// only (certificates verified),
// redirects followed (never from https to http), connect and stall time-outs
// as a browser would have them. Bodies and headers are bounded and a transfer
// can be cancelled from another thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace vornix {

// Header bytes of one response; a server that sends more is cut off.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct HttpExchange {
    std::string url;
    std::string method = "GET";    // "GET", "POST" or another (PUT, PROPFIND...); an empty body sends none
    std::vector<std::string> headerLines;   // "Name: value", sent as given
    std::string body;              // sent with any method but GET when not empty
    std::string userAgent;
    std::string proxy;             // empty: direct connection, no proxy at all
    bool useSystemProxy = false;   // honour http_proxy & co. (ignored when proxy is set)
    std::size_t maxBodyBytes = 0;  // 0: no limit; more ends the transfer as failed
    std::int64_t maxMilliseconds = 0;  // 0: no overall limit; longer ends the transfer as failed
    std::string cookieFile;        // empty: no cookies; else read and written (user-only file)
    std::string caFile;            // empty: the system's certificate authorities
    const std::atomic<bool>* cancel = nullptr;   // set: the transfer ends soon after
    std::string userName;          // not empty: Basic authentication with the password (never logged)
    std::string password;
    bool followRedirects = true;   // false: a redirect comes back as the result
    LogArea logArea = LogArea::Update;  // where a failed transfer is logged
};

struct HttpResult {
    bool sent = false;             // the request went out and a response began
    bool complete = false;         // the whole response arrived within the limits
    bool tooLarge = false;         // the body passed maxBodyBytes
    bool timedOut = false;         // the exchange passed maxMilliseconds (or a connect or stall limit)
    long status = 0;
    std::string rawHeaders;        // header lines of the final response, CR LF separated
    std::string body;              // what arrived, even when the transfer broke off
};

// Sends the request and reads the whole response.
HttpResult HttpPerform(const HttpExchange& exchange);

// A response read on demand: Open() waits for the headers of the final
// response, Read() hands out the body as it arrives. Open and Read may be
// called from different threads, never at the same time.
class HttpStream {
public:
    HttpStream();
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // False when nothing came back (bad address, refused, time-out, cancelled).
    bool Open(const HttpExchange& exchange);
    long Status() const;
    // Content-Length of the response; -1 when it carries none.
    std::int64_t ContentLength() const;
    // Up to max bytes; 0 at the end of the body or when the transfer failed.
    std::size_t Read(char* buffer, std::size_t max);
    // True once the body ended because of an error rather than its end.
    bool Failed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vornix
