#pragma once
// Our layer over libcurl: one blocking HTTP exchange, or a response whose body
// is pulled block by block. http:// and https:// only (certificates verified),
// redirects followed, connect and stall time-outs as a browser would have them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornix {

struct HttpExchange {
    std::string url;
    std::string method = "GET";    // "GET" or "POST"; POST with an empty body sends none
    std::vector<std::string> headerLines;   // "Name: value", sent as given
    std::string body;              // sent with POST when not empty
    std::string userAgent;
    std::string proxy;             // empty: direct connection, no proxy at all
    bool useSystemProxy = false;   // honour http_proxy & co. (ignored when proxy is set)
};

struct HttpResult {
    bool sent = false;             // the request went out and a response began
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

    // False when nothing came back (bad address, refused, time-out).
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
