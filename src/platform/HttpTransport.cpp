/*
 * Runs HTTP requests through libcurl in two ways: HttpPerform drives one easy handle to the end
 * and gathers the body into a string, while HttpStream adds the handle to a multi handle and pumps
 * it only when its caller wants headers or body. Both go through Configure, which sets protocols,
 * redirects, time-outs, proxy and header lines, and hooks up HeaderState so that status and raw
 * headers describe the final response. Stream body bytes collect in Impl::pending, and Read takes
 * them by moving pendingPos forward. Read returns nothing until Open has attached the handle.
 */
#include "platform/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/AsciiText.h"

namespace vornix {
namespace {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_global_init must run before any handle is made. call_once keeps it to a single call even
// when HttpPerform and HttpStream::Open race.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the header callback learns. A redirect or an interim 1xx starts a new
// block, so the headers kept are those of the final response.
struct HeaderState {
    std::string raw;
    long status = 0;
    bool sawLocation = false;
    bool complete = false;

    // libcurl passes one header line at a time, with its line ending. A blank line closes the
    // block, which counts as final unless it is interim or a 3xx that carries Location: a 301 with
    // Location leaves complete false while curl follows it, but a 304 without one completes.
    void Line(const std::string& line)
    {
        if (StartsWithNoCase(line, "HTTP/")) {
            raw.clear();
            sawLocation = false;
            complete = false;
            std::size_t sp = line.find(' ');
            // Reads the number after the first space, so "HTTP/2 200" gives 200; a line with no
            // space gives 0.
            status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        } else if (StartsWithNoCase(line, "Location:")) {
            sawLocation = true;
        }
        raw += line;
        if (line == "\r\n" || line == "\n") {
            bool interim = status < 200;
            bool redirect = status / 100 == 3 && sawLocation;
            if (!interim && !redirect)
                complete = true;
        }
    }
};

// Returning anything but size * count makes libcurl abort the transfer with a write error.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    static_cast<HeaderState*>(user)->Line(std::string(data, size * count));
    return size * count;
}

size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Options shared by both forms of a request; the returned list must outlive the transfer.
HeaderList Configure(CURL* h, const HttpExchange& ex, HeaderState* headers)
{
    curl_easy_setopt(h, CURLOPT_URL, ex.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Both lists are limited, so a redirect cannot move the request to any scheme other than http
    // or https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // A server that stops sending for a minute counts as gone.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, ex.userAgent.c_str());
    // An explicit proxy wins. Otherwise an empty string turns off curl's environment proxy, and
    // leaving the option unset lets curl honour http_proxy and the like.
    if (!ex.proxy.empty())
        curl_easy_setopt(h, CURLOPT_PROXY, ex.proxy.c_str());
    else if (!ex.useSystemProxy)
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Loopback addresses bypass any proxy, including the one set just above.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, headers);

    curl_slist* list = nullptr;
    for (const auto& line : ex.headerLines)
        list = curl_slist_append(list, line.c_str());
    // No "Expect: 100-continue" round trip for larger posts.
    list = curl_slist_append(list, "Expect:");
    HeaderList owned(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, owned.get());

    if (ex.method == "POST") {
        if (ex.body.empty()) {
            // Only the verb changes, so no body and no form Content-Type are sent.
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "POST");
        } else {
            // The size is set before COPYPOSTFIELDS so that curl copies exactly that many bytes,
            // NULs included, and the copy frees ex.body from outliving the transfer.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, ex.body.data());
        }
    }
    return owned;
}

}  // namespace

// The result of curl_easy_perform is ignored. A failed lookup or connect is seen through status 0
// and sent false, and a transfer that broke off keeps its status and partial body.
HttpResult HttpPerform(const HttpExchange& exchange)
{
    GlobalInit();
    HttpResult result;
    EasyHandle h(curl_easy_init());
    if (!h)
        return result;
    HeaderState headers;
    HeaderList list = Configure(h.get(), exchange, &headers);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &result.body);
    curl_easy_perform(h.get());
    result.status = headers.status;
    result.sent = headers.status > 0;
    result.rawHeaders = headers.raw;
    return result;
}

struct HttpStream::Impl {
    MultiHandle multi{curl_multi_init()};
    EasyHandle easy{curl_easy_init()};
    HeaderList headerList;
    HeaderState headers;
    bool attached = false;
    bool done = false;
    bool failed = false;
    std::string pending;
    std::size_t pendingPos = 0;

    // The easy handle is taken off the multi handle before the members clean up both handles.
    ~Impl()
    {
        if (attached)
            curl_multi_remove_handle(multi.get(), easy.get());
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        // Once everything pending has been read, the buffer starts over instead of growing.
        // Otherwise new bytes go after the unread tail.
        if (self->pendingPos == self->pending.size()) {
            self->pending.clear();
            self->pendingPos = 0;
        }
        self->pending.append(data, size * count);
        return size * count;
    }

    // One round of work; waits up to a second for the socket when nothing moved.
    void Pump()
    {
        int running = 0;
        // Progress is measured by unread bytes and header completion, so the loops in Open and
        // Read wait in poll instead of spinning while nothing arrives.
        std::size_t before = pending.size() - pendingPos;
        bool headersBefore = headers.complete;
        curl_multi_perform(multi.get(), &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                failed = msg->data.result != CURLE_OK;
            }
        }
        if (!done && pending.size() - pendingPos == before && headers.complete == headersBefore)
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
};

HttpStream::HttpStream() : impl_(std::make_unique<Impl>()) {}
HttpStream::~HttpStream() = default;

// Refuses when a handle could not be made or the stream was already opened. It blocks until the
// final headers arrive or the transfer ends.
bool HttpStream::Open(const HttpExchange& exchange)
{
    GlobalInit();
    Impl& d = *impl_;
    if (!d.multi || !d.easy || d.attached)
        return false;
    d.headerList = Configure(d.easy.get(), exchange, &d.headers);
    curl_easy_setopt(d.easy.get(), CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(d.easy.get(), CURLOPT_WRITEDATA, &d);
    if (curl_multi_add_handle(d.multi.get(), d.easy.get()) != CURLM_OK)
        return false;
    d.attached = true;
    while (!d.headers.complete && !d.done)
        d.Pump();
    return d.headers.status > 0;
}

long HttpStream::Status() const
{
    return impl_->headers.status;
}

std::int64_t HttpStream::ContentLength() const
{
    curl_off_t length = -1;
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

// Blocks until bytes are pending or the transfer is done. For example, with pending "abcdef",
// pendingPos 2 and max 3, it copies "cde" and leaves pendingPos at 5.
std::size_t HttpStream::Read(char* buffer, std::size_t max)
{
    Impl& d = *impl_;
    if (!d.attached)
        return 0;
    while (d.pendingPos == d.pending.size() && !d.done)
        d.Pump();
    std::size_t n = std::min(max, d.pending.size() - d.pendingPos);
    std::memcpy(buffer, d.pending.data() + d.pendingPos, n);
    d.pendingPos += n;
    return n;
}

bool HttpStream::Failed() const
{
    return impl_->failed;
}

}  // namespace vornix
