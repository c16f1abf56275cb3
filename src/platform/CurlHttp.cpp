/*
 * Drives libcurl for the two request forms. HttpPerform runs one easy handle to the end, while
 * HttpStream attaches one to a multi handle and pumps it as the caller reads. Both go through
 * Configure, which sets the common options and hooks up HeaderState, the header callback that
 * keeps the latest response's status and headers and can abort the transfer. Body bytes go through
 * a size-checked sink: a string for HttpPerform, the stream's pending buffer for HttpStream.
 * Cookie files map to process-wide shares, so concurrent handles on one file use one jar.
 */
#include "platform/CurlHttp.h"

#include "platform/Log.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/AsciiText.h"
#include "platform/CHandle.h"

namespace vornix {
namespace {

using EasyHandle = CHandle<CURL, curl_easy_cleanup>;
using MultiHandle = CHandle<CURLM, curl_multi_cleanup>;
using HeaderList = CHandle<curl_slist, curl_slist_free_all>;

// Bigger blocks than libcurl's 16 KiB keep a fast local download cheap.
constexpr long kReceiveBuffer = 256 * 1024;

// Runs curl_global_init exactly once, whichever thread makes the first request.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One cookie jar per cookie file, shared by every handle that uses the file,
// so parallel requests neither lose nor overwrite each other's cookies. The
// jar is loaded from the file once and written back whenever a handle ends.
struct CookieShare {
    CHandle<CURLSH, curl_share_cleanup> handle{curl_share_init()};
    // One mutex per kind of shared data, indexed by the curl_lock_data value that libcurl hands to
    // Lock and Unlock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    bool loaded = false;

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<CookieShare*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<CookieShare*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// Handles may outlive anything we could tear the shares down with: never freed.
CookieShare* ShareFor(const std::string& file, bool& firstUse)
{
    static std::mutex mutex;
    static auto* shares = new std::map<std::string, std::unique_ptr<CookieShare>>;
    std::lock_guard lock(mutex);
    // Keyed by the file name as given, so two spellings of one path get separate jars.
    auto& slot = (*shares)[file];
    if (!slot) {
        slot = std::make_unique<CookieShare>();
        // If the share cannot be created, the request runs without cookies.
        if (!slot->handle)
            return nullptr;
        curl_share_setopt(slot->handle.get(), CURLSHOPT_LOCKFUNC, &CookieShare::Lock);
        curl_share_setopt(slot->handle.get(), CURLSHOPT_UNLOCKFUNC, &CookieShare::Unlock);
        curl_share_setopt(slot->handle.get(), CURLSHOPT_USERDATA, slot.get());
        curl_share_setopt(slot->handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    // Only the first caller per file in this process sees firstUse, so the file is read into the
    // jar once.
    firstUse = !slot->loaded;
    slot->loaded = true;
    return slot.get();
}

// libcurl writes the jar through a temporary file that takes over the old
// file's mode; an existing user-only file keeps it that way.
void MakeUserOnlyFile(const std::string& file)
{
    // With O_NOFOLLOW, a symbolic link at the path makes the open fail and nothing changes; an
    // existing file is narrowed to 0600 by fchmod, and a new one is created that way.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

// What the header callback learns. A redirect or an interim 1xx starts a new
// block, so the headers kept are those of the final response.
struct HeaderState {
    CURL* easy = nullptr;
    std::string raw;
    long status = 0;
    bool sawLocation = false;
    bool complete = false;

    // False ends the transfer: too much header, or a step down from https to http.
    bool Line(std::string_view line)
    {
        if (StartsWithNoCase(line, "HTTP/")) {
            // Each status line starts a fresh block, so raw and the flags describe only the latest
            // response.
            raw.clear();
            sawLocation = false;
            complete = false;
            std::size_t sp = line.find(' ');
            // Takes the three characters after the first space: HTTP/1.1 301 Moved gives 301 and
            // HTTP/2 200 gives 200; with no space the status is 0.
            std::string code(sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1, 3));
            status = std::strtol(code.c_str(), nullptr, 10);
        } else if (StartsWithNoCase(line, "Location:")) {
            sawLocation = true;
            std::string_view target = line.substr(9);
            while (!target.empty() && (target.front() == ' ' || target.front() == '\t'))
                target.remove_prefix(1);
            char* current = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
            // Compares the URL being fetched with the target, which catches an https page
            // redirecting to http; returning false aborts the transfer.
            if (current && StartsWithNoCase(current, "https:") && StartsWithNoCase(target, "http:"))
                return false;
        }
        // The limit applies to the current block only, because raw is cleared at each status line.
        if (raw.size() + line.size() > kMaxHeaderBytes)
            return false;
        raw += line;
        // The blank line ends a block. That block is final unless it is a 1xx or a 3xx carrying
        // Location, so a 304 without Location also completes.
        if (line == "\r\n" || line == "\n") {
            bool interim = status < 200;
            bool redirect = status / 100 == 3 && sawLocation;
            if (!interim && !redirect)
                complete = true;
        }
        return true;
    }
};

// No exception may cross back into libcurl: a failure ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    try {
        // Any count other than size*count makes libcurl abort the transfer with a write error.
        if (!static_cast<HeaderState*>(user)->Line(std::string_view(data, size * count)))
            return 0;
        return size * count;
    } catch (...) {
        return 0;
    }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* cancel = static_cast<const std::atomic<bool>*>(user);
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    return cancel && cancel->load() ? 1 : 0;
}

struct BodySink {
    std::string* body;
    std::size_t max;
    bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    std::size_t n = size * count;
    try {
        // Checks against the room left without underflow: with max 100, a 90-byte body and n 20,
        // 20 > 10 marks it too large. A max of 0 means no limit.
        if (sink->max > 0 && n > sink->max - std::min(sink->max, sink->body->size())) {
            sink->tooLarge = true;
            return 0;
        }
        sink->body->append(data, n);
        return n;
    } catch (...) {
        return 0;
    }
}

// Options shared by both forms of a request; the returned list must outlive the transfer.
HeaderList Configure(CURL* h, const HttpExchange& ex, HeaderState* headers)
{
    // The header state needs the handle to ask for the effective URL when a Location arrives.
    headers->easy = h;
    curl_easy_setopt(h, CURLOPT_URL, ex.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect may not fall back to plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithNoCase(ex.url, "https:") ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, ex.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // A server that stops sending for a minute counts as gone.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    if (ex.maxMilliseconds > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(ex.maxMilliseconds));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(h, CURLOPT_USERAGENT, ex.userAgent.c_str());
    // An explicit proxy wins. Otherwise an empty proxy string stops libcurl from taking proxy
    // variables from the environment, and useSystemProxy leaves them in effect.
    if (!ex.proxy.empty())
        curl_easy_setopt(h, CURLOPT_PROXY, ex.proxy.c_str());
    else if (!ex.useSystemProxy)
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Loopback addresses never go through a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, headers);
    // Lets libcurl refuse early when the declared Content-Length is over the limit; AppendBody and
    // OnBody still check the bytes that actually arrive.
    if (ex.maxBodyBytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ex.maxBodyBytes));
    // Progress callbacks are off by default, and they are what polls the cancel flag during the
    // transfer.
    if (ex.cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(ex.cancel));
    }
    if (!ex.userName.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, ex.userName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, ex.password.c_str());
    }
    if (!ex.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, ex.caFile.c_str());
    if (!ex.cookieFile.empty()) {
        bool firstUse = false;
        // Every handle on this file attaches the same share, so all of them read and write one
        // jar; COOKIEJAR writes it out when the handle is cleaned up.
        if (CookieShare* share = ShareFor(ex.cookieFile, firstUse)) {
            MakeUserOnlyFile(ex.cookieFile);
            curl_easy_setopt(h, CURLOPT_SHARE, share->handle.get());
            // An empty name switches the engine on without reading the file again.
            curl_easy_setopt(h, CURLOPT_COOKIEFILE, firstUse ? ex.cookieFile.c_str() : "");
            curl_easy_setopt(h, CURLOPT_COOKIEJAR, ex.cookieFile.c_str());
        }
    }

    curl_slist* list = nullptr;
    for (const auto& line : ex.headerLines)
        list = curl_slist_append(list, line.c_str());
    // No "Expect: 100-continue" round trip for larger posts.
    list = curl_slist_append(list, "Expect:");
    HeaderList owned(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, owned.get());

    // GET and an empty method keep libcurl's default GET. A POST with a body is libcurl's own
    // POST; a POST without one, and every other method, is named through CUSTOMREQUEST.
    if (ex.method == "POST" || (!ex.method.empty() && ex.method != "GET")) {
        if (ex.method != "POST" || ex.body.empty())
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, ex.method.c_str());
        if (!ex.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
            // COPYPOSTFIELDS copies the body into the handle, so the exchange's string need not
            // last through the transfer.
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, ex.body.data());
        }
    }
    return owned;
}

}  // namespace

HttpResult HttpPerform(const HttpExchange& exchange)
{
    GlobalInit();
    HttpResult result;
    // If no handle can be made, the result stays empty, with sent and complete false.
    EasyHandle h(curl_easy_init());
    if (!h)
        return result;
    HeaderState headers;
    BodySink sink{&result.body, exchange.maxBodyBytes};
    HeaderList list = Configure(h.get(), exchange, &headers);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(h.get());
    if (code != CURLE_OK)
        LogWarning(exchange.logArea, exchange.method + " " + LoggableAddress(exchange.url) + ": " +
                                        curl_easy_strerror(code));
    // The status is that of the last header block received, even when the transfer failed later.
    result.status = headers.status;
    result.sent = headers.status > 0;
    result.complete = code == CURLE_OK;
    // The sink's flag covers a body that grew past the limit; CURLE_FILESIZE_EXCEEDED covers an
    // early refusal based on the declared length.
    result.tooLarge = sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
    result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    result.rawHeaders = headers.raw;
    return result;
}

// State of one streamed exchange. The easy handle runs inside its own multi handle, and body bytes
// wait in pending from pendingPos onward until Read takes them.
struct HttpStream::Impl {
    MultiHandle multi{curl_multi_init()};
    EasyHandle easy{curl_easy_init()};
    HeaderList headerList;
    HeaderState headers;
    const std::atomic<bool>* cancel = nullptr;
    std::size_t maxBody = 0;
    std::size_t delivered = 0;
    bool attached = false;
    bool done = false;
    bool failed = false;
    std::string pending;
    std::size_t pendingPos = 0;
    std::string address;  // as it may be logged

    // The easy handle must leave the multi handle before either is freed; the members are
    // destroyed after this body, easy before multi.
    ~Impl()
    {
        if (attached)
            curl_multi_remove_handle(multi.get(), easy.get());
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::size_t n = size * count;
        try {
            // The same underflow-free room check as AppendBody, made against every byte delivered
            // so far. Returning 0 ends the transfer with a write error, which Pump records as
            // failed.
            if (self->maxBody > 0 && n > self->maxBody - std::min(self->maxBody, self->delivered))
                return 0;
            // Once the reader has taken everything, the buffer is reset rather than left to grow
            // for the whole body.
            if (self->pendingPos == self->pending.size()) {
                self->pending.clear();
                self->pendingPos = 0;
            }
            self->pending.append(data, n);
            self->delivered += n;
            return n;
        } catch (...) {
            return 0;
        }
    }

    bool Cancelled() const { return cancel && cancel->load(); }

    // One round of work; waits up to a fifth of a second for the socket when
    // nothing moved, so a cancel is seen soon even on a silent connection.
    void Pump()
    {
        // A cancel ends the stream here, even while libcurl has nothing to do.
        if (Cancelled()) {
            done = true;
            failed = true;
            return;
        }
        int running = 0;
        std::size_t before = pending.size() - pendingPos;
        bool headersBefore = headers.complete;
        curl_multi_perform(multi.get(), &running);
        int left = 0;
        // Only a DONE message ends the stream, and its result decides whether the stream failed.
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                failed = msg->data.result != CURLE_OK;
                if (failed)
                    LogWarning(LogArea::Update, address + ": " + curl_easy_strerror(msg->data.result));
            }
        }
        // New pending bytes or completed headers count as progress; without either, the poll
        // blocks for at most 200 ms.
        if (!done && pending.size() - pendingPos == before && headers.complete == headersBefore)
            curl_multi_poll(multi.get(), nullptr, 0, 200, nullptr);
    }
};

HttpStream::HttpStream() : impl_(std::make_unique<Impl>()) {}
HttpStream::~HttpStream() = default;

bool HttpStream::Open(const HttpExchange& exchange)
{
    GlobalInit();
    Impl& d = *impl_;
    // A stream opens once: a second Open finds the handle attached and fails.
    if (!d.multi || !d.easy || d.attached)
        return false;
    d.address = exchange.method + " " + LoggableAddress(exchange.url);
    d.headerList = Configure(d.easy.get(), exchange, &d.headers);
    d.cancel = exchange.cancel;
    d.maxBody = exchange.maxBodyBytes;
    curl_easy_setopt(d.easy.get(), CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(d.easy.get(), CURLOPT_WRITEDATA, &d);
    if (curl_multi_add_handle(d.multi.get(), d.easy.get()) != CURLM_OK)
        return false;
    d.attached = true;
    // Pumps until the final response's headers are complete, or until the transfer ends first
    // through an error, a cancel or a block that never completes.
    while (!d.headers.complete && !d.done)
        d.Pump();
    // A status line is enough, so Open also succeeds on a 404 unless the transfer was cancelled.
    return d.headers.status > 0 && !d.Cancelled();
}

long HttpStream::Status() const
{
    return impl_->headers.status;
}

std::int64_t HttpStream::ContentLength() const
{
    curl_off_t length = -1;
    // libcurl reports -1 here when the length is unknown.
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

std::size_t HttpStream::Read(char* buffer, std::size_t max)
{
    Impl& d = *impl_;
    if (!d.attached)
        return 0;
    // Blocks and pumps until bytes are pending or the transfer has ended.
    while (d.pendingPos == d.pending.size() && !d.done)
        d.Pump();
    // Checked after pumping, so a cancel during the wait returns 0 and marks the stream failed
    // even when bytes are buffered.
    if (d.Cancelled()) {
        d.failed = true;
        return 0;
    }
    // Bytes still buffered after a transfer has ended, even with an error, are handed out until
    // the buffer is empty.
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
