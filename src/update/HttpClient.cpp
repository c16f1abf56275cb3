/*
 * Turns addresses into a checked scheme, host, port and path, runs bounded single requests through
 * HttpPerform, and decodes page bodies into UTF-8 text. A download works in two stages.
 * StartDownload claims the slot's running flag, opens the response, retrying until it carries a
 * Content-Length, and hands the stream and a temporary file to a reader thread owned by the slot.
 * DownloadReader then writes exactly the announced bytes, runs the optional check, gives the file
 * its name, sends the final report and clears running. Slot and reader share State through a
 * shared_ptr, so it stays alive as long as either of them needs it.
 */
#include "update/HttpClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/CurlHttp.h"
#include "platform/TextCodec.h"

namespace vornix {

// Shared by the slot and its reader thread. running and stopped change only under the mutex.
// cancel is atomic because the transfer layer reads it through a pointer without taking the lock.
struct DownloadSlot::State {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool running = false;
    bool stopped = false;  // quitting: nothing starts any more
    std::atomic<bool> cancel{false};
};

namespace {

constexpr const char* kRequestAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
// Header lines sent with every download. Single requests instead get kDefaultAccept and the other
// defaults that Request adds.
const std::vector<std::string> kDownloadHeaders = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    // Always from the server, never from a cache on the way.
    "Pragma: no-cache",
    "Cache-Control: no-cache",
};
// Each read asks for at most this many bytes, so progress is reported at most once per 256 KiB
// block.
constexpr std::size_t kReadBlock = 256 * 1024;

// The views point into the string given to Split and are valid only while that string lives.
struct AddressParts {
    bool https = false;
    bool refused = false;
    std::string_view authority;   // host and optional ":port"
    std::string_view rest;        // from the first '/', '?' or '#' on
};

bool HostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

AddressParts Split(std::string_view address)
{
    AddressParts parts;
    if (StartsWithNoCase(address, "http://")) {
        address.remove_prefix(7);
    } else if (StartsWithNoCase(address, "https://")) {
        parts.https = true;
        address.remove_prefix(8);
    } else if (std::size_t scheme = address.find("://");
               scheme != std::string_view::npos && scheme < address.find_first_of("/?#")) {
        parts.refused = true;   // some other scheme
        address.remove_prefix(scheme + 3);
    }
    std::size_t end = address.find_first_of("/?#");
    parts.authority = address.substr(0, end);
    parts.rest = end == std::string_view::npos ? std::string_view() : address.substr(end);
    // The first colon divides host from port. A bracketed IPv6 literal is refused, because '[' is
    // not a host character. A port of six digits such as "123456" is refused here; "65536" gets
    // past Split, and PortOf then rejects it.
    std::size_t colon = parts.authority.find(':');
    std::string_view host = parts.authority.substr(0, colon);
    std::string_view port = colon == std::string_view::npos ? std::string_view() : parts.authority.substr(colon + 1);
    // Anything else, '@' of a user name above all, could make the host a
    // reader sees differ from the one connected to.
    if (host.empty() || port.size() > 5)
        parts.refused = true;
    for (char c : host)
        if (!HostCharacter(c))
            parts.refused = true;
    for (char c : port)
        if (c < '0' || c > '9')
            parts.refused = true;
    return parts;
}

// Splits on LF, strips one trailing CR and drops empty lines. For example "A: 1\r\n\r\nB: 2" gives
// "A: 1" and "B: 2". It builds the request's header list and also scans response headers.
std::vector<std::string> HeaderLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Every Content-Type line is examined. "charset=" may appear anywhere on the line, and one leading
// quote is skipped, so `Content-Type: text/html; charset="UTF-8"` returns true.
bool DeclaresUtf8(const std::string& rawHeaders)
{
    for (const auto& line : HeaderLines(rawHeaders)) {
        if (!StartsWithNoCase(line, "Content-Type:"))
            continue;
        std::size_t at = FindNoCase(line, "charset=");
        if (at == std::string::npos)
            continue;
        std::string_view cs = std::string_view(line).substr(at + 8);
        if (!cs.empty() && cs.front() == '"')
            cs.remove_prefix(1);
        if (StartsWithNoCase(cs, "utf-8") || StartsWithNoCase(cs, "utf8"))
            return true;
    }
    return false;
}

// Uses the steady clock, so elapsed times do not jump when the wall clock is changed.
std::int64_t UptimeMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// running is cleared under the mutex before the wake-up, so WaitForEnd's predicate sees it. Once
// this returns, another StartDownload may claim the slot.
void EndDownload(DownloadSlot::State& d)
{
    std::lock_guard lock(d.mutex);
    d.running = false;
    d.ended.notify_all();
}

// A write interrupted by a signal is retried. An error or a zero-byte write returns false, with
// part of the data possibly written.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// True when someone else holds the file locked for writing (it is left alone).
bool HeldByAnotherWriter(const std::string& output)
{
    // O_NOFOLLOW makes opening a symlink fail, and any failed open, a missing file included,
    // counts as not held. The non-blocking exclusive flock fails when anyone else holds a flock on
    // the file. Closing the descriptor releases the lock taken for the test.
    int fd = ::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Runs on the reader thread and owns the stream and the temporary file. It reads at most total
// bytes and never more.
void DownloadReader(DownloadSlot::State& slot, std::unique_ptr<HttpStream> stream,
                    std::unique_ptr<AtomicFile> part, std::int64_t total, DownloadCallback callback,
                    DownloadCheck check)
{
    std::vector<char> buffer(kReadBlock);
    std::int64_t start = UptimeMilliseconds();
    std::int64_t received = 0;
    // percent is count * 100 / total with integer division, so 500 of 2000 gives 25, and a total
    // of 0 gives 100. speed is in KiB per second: 1048576 bytes after 2000 ms gives 1048576 / 2 /
    // 1024 = 512.
    auto report = [&](std::int64_t count) {
        int percent = total > 0 ? static_cast<int>(count * 100 / total) : 100;
        std::int64_t elapsed = UptimeMilliseconds() - start;
        // Blocks that arrive within the first millisecond have no measurable speed.
        int speed = elapsed > 0
            ? static_cast<int>(std::lround(static_cast<double>(count) / (elapsed / 1000.0) / 1024.0))
            : 0;
        if (callback)
            callback(total, count, percent, speed);
    };
    // Only an empty body starts out whole, and the loop is then skipped. In every other case whole
    // becomes true only when the last byte arrives and no cancel was requested.
    bool whole = total == 0;
    while (received < total) {
        // The request is capped at the bytes still announced, so the read never runs past
        // Content-Length.
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(total - received, kReadBlock));
        std::size_t n = stream->Read(buffer.data(), want);
        // A read of zero bytes, meaning an early end, error or cancel, or a failed write stops the
        // transfer with whole still false.
        if (n == 0 || !WriteAll(part->Descriptor(), buffer.data(), n))
            break;
        received += static_cast<std::int64_t>(n);
        // The block that completes the file is not reported here; its report waits until the file
        // has been checked and named.
        if (received == total) {
            whole = !slot.cancel.load();
            break;
        }
        report(received);
    }
    // Closes the connection before the check, which may take time.
    stream.reset();
    // The bytes take the output's name only when complete and checked, so a
    // broken, cancelled or failing transfer never damages a file. The last
    // report comes once the file has its name (or is gone), so whoever moves
    // on at 100 percent finds it in place.
    std::string otherName;
    // The check runs only on a complete, uncancelled file, and gets the temporary file's path.
    if (whole && check)
        otherName = check(part->TemporaryPath().string());
    // An empty file (Content-Length: 0) reports its end too: 100 percent.
    if (!otherName.empty()) {
        part->KeepAs(otherName, 0644);  // else the temporary goes with part
        report(received);
    } else if (whole && part->Commit()) {
        report(received);
    }
    // The file is settled before running is cleared, so a download that claims the slot next never
    // meets this one's temporary file.
    part.reset();
    EndDownload(slot);
}

}  // namespace

std::string HttpClient::HostOf(std::string_view address)
{
    AddressParts parts = Split(address);
    if (parts.refused)
        return {};
    return LowerAscii(parts.authority.substr(0, parts.authority.find(':')));
}

int HttpClient::PortOf(std::string_view address)
{
    AddressParts parts = Split(address);
    if (parts.refused)
        return 0;
    std::size_t colon = parts.authority.find(':');
    std::string_view digits = colon == std::string_view::npos ? std::string_view() : parts.authority.substr(colon + 1);
    if (digits.empty())
        return parts.https ? 443 : 80;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + (c - '0');
        if (port > 65535)
            return 0;
    }
    return port;
}

std::string HttpClient::PathOf(std::string_view address)
{
    std::string_view rest = Split(address).rest;
    // The fragment stays with the reader; it is never sent.
    rest = rest.substr(0, rest.find('#'));
    if (rest.empty() || rest.front() != '/')
        return "/" + std::string(rest);
    return std::string(rest);
}

std::string HttpClient::ConnectAddress(std::string_view address)
{
    std::string host = HostOf(address);
    int port = PortOf(address);
    if (host.empty() || port <= 0)
        return {};
    return std::string(Split(address).https ? "https://" : "http://") + host + ":" + std::to_string(port) +
           PathOf(address);
}

std::filesystem::path HttpClient::CookieFilePath()
{
    return AppDirectory() / "Vornix时间.cookies";
}

// A plain GET with no proxy, a fresh header string, the body limit given and the resource time
// limit.
std::string HttpClient::Request(const std::string& address, std::size_t maxBytes)
{
    std::string headers;
    return Request(address, {}, {}, headers, {}, maxBytes);
}

std::string HttpClient::Request(const std::string& address, const std::string& method,
                                const std::string& proxy, std::string& headers,
                                const std::string& postData, std::size_t maxBytes,
                                std::chrono::milliseconds timeLimit)
{
    // Cleared first, so a failed request never leaves the previous response visible.
    body_.clear();
    responseHeaders_.clear();
    bytesReceived_ = 0;
    // The failure result is 255 zero bytes. GetPageText cuts text at the first zero, so to it a
    // failure reads as an empty page.
    const std::string failed(255, '\0');

    // Each default is added only when the caller's headers lack that name, searched anywhere in
    // the text and without regard to case. headers is a reference, so the caller sees the
    // completed text.
    if (FindNoCase(headers, "Accept: ") == std::string::npos)
        headers += kDefaultAccept;
    if (FindNoCase(headers, "Referer: ") == std::string::npos)
        headers += "Referer: " + address + "\r\n";
    if (FindNoCase(headers, "Accept-Language: ") == std::string::npos)
        headers += "Accept-Language: zh-cn\r\n";

    HttpExchange ex;
    // POST without data sends neither Content-Type nor Content-Length, and any other method fails
    // before anything is sent.
    if (method.empty() || method == "GET") {
        ex.method = "GET";
    } else if (method == "POST") {
        ex.method = "POST";
        if (!postData.empty()) {
            headers += "Content-Type: application/x-www-form-urlencoded\r\n";
            headers += "Content-Length: " + std::to_string(postData.size()) + "\r\n";
            ex.body = postData;
        }
    } else {
        return failed;
    }
    // A refused address fails here, before any connection is made.
    ex.url = ConnectAddress(address);
    if (ex.url.empty())
        return failed;

    ex.headerLines = HeaderLines(headers);
    ex.userAgent = kRequestAgent;
    ex.maxBodyBytes = maxBytes;
    // A positive timeLimit wins; zero or a negative value falls back to the resource limit.
    ex.maxMilliseconds = (timeLimit > timeLimit.zero() ? timeLimit : resourceLimit_).count();
    ex.cookieFile = CookieFilePath().string();
    ex.cancel = cancel_;
    // Every space is removed from the proxy, so "host : 8080" becomes "host:8080".
    std::string proxyNoBlanks;
    for (char c : proxy)
        if (c != ' ')
            proxyNoBlanks += c;
    ex.proxy = proxyNoBlanks;

    HttpResult result = HttpPerform(ex);
    // The byte count and headers are kept even when the body is thrown away, so a caller can see
    // how much arrived.
    bytesReceived_ = result.body.size();
    responseHeaders_ = std::move(result.rawHeaders);
    // Past its time limit the request counts as not answered.
    if (!result.tooLarge && !result.timedOut && !(cancel_ && cancel_->load()))
        body_ = std::move(result.body);
    return body_;
}

// Uses the page size limit and the page time limit instead of the resource ones.
std::string HttpClient::GetPageText(const std::string& address, int wide)
{
    std::string headers;
    std::string body = Request(address, {}, {}, headers, {}, kMaxPageBytes, pageLimit_);
    // Only wide == 1 selects UTF-16LE. That conversion happens before the cut at the first zero,
    // because UTF-16 text is full of zero bytes; every other value reads the body as bytes.
    if (wide == 1)
        return Utf16LeToUtf8(body);
    std::size_t zero = body.find('\0');
    if (zero != std::string::npos)
        body.resize(zero);
    // A UTF-8 byte-order mark is removed, and the charset in the headers is then not consulted.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0)
        return body.substr(3);
    if (DeclaresUtf8(responseHeaders_))
        return body;
    return GbkToUtf8(body);
}

std::string HttpClient::OutputPathFor(const std::string& address, const std::string& savePath)
{
    std::size_t slash = address.rfind('/');
    std::string namePart = slash == std::string::npos ? address : address.substr(slash + 1);
    std::string dir = AppDirectory().string();
    if (savePath.empty())
        return dir + "/" + namePart;
    if (savePath.find('/') == std::string::npos)
        return dir + "/" + savePath;
    if (savePath.back() == '/')
        return savePath + namePart;
    return savePath;
}

DownloadSlot::DownloadSlot() : state_(std::make_shared<State>()) {}

// stopped and cancel are set first, so a running reader ends its transfer and no client starts
// another while readers_ is stopped.
DownloadSlot::~DownloadSlot()
{
    RequestStop();
    readers_.Stop();
}

bool DownloadSlot::Running() const
{
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

// Returns the predicate's last value, so a timeout of 0 just tests running once.
bool DownloadSlot::WaitForEnd(int timeoutMs) const
{
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !state_->running; });
}

// The flag is set only while a download runs. StartDownload clears it again for the next one.
void DownloadSlot::Cancel()
{
    std::lock_guard lock(state_->mutex);
    if (state_->running)
        state_->cancel = true;
}

// No method clears stopped, so after this every StartDownload on the slot fails.
void DownloadSlot::RequestStop()
{
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    if (state_->running)
        state_->cancel = true;
}

int DownloadSlot::StopUntil(std::chrono::steady_clock::time_point until)
{
    RequestStop();
    return readers_.StopUntil(until);
}

// Unlike RequestStop, this leaves stopped alone, so the slot can be used again once the reader is
// joined.
void DownloadSlot::Stop()
{
    Cancel();
    readers_.Join();
}

// ownDownloads_ is declared before downloads_, so the slot exists when downloads_ takes its
// address.
HttpClient::HttpClient() : ownDownloads_(std::make_unique<DownloadSlot>()), downloads_(ownDownloads_.get()) {}

// The slot is borrowed; ownDownloads_ stays null.
HttpClient::HttpClient(DownloadSlot& downloads) : downloads_(&downloads) {}

HttpClient::~HttpClient() = default;

// Busy and Failed both read as false here.
bool HttpClient::DownloadToFile(DownloadCallback callback, const std::string& address,
                                const std::string& savePath, int tries)
{
    return StartDownload(std::move(callback), address, savePath, tries) == DownloadStart::Started;
}

DownloadStart HttpClient::StartDownload(DownloadCallback callback, const std::string& address,
                                        const std::string& savePath, int tries, DownloadCheck check)
{
    // A copy of the shared state, which the reader lambda copies again, keeps State alive even if
    // the client goes first.
    const std::shared_ptr<DownloadSlot::State> slot = downloads_->state_;
    {
        std::lock_guard lock(slot->mutex);
        if (slot->stopped)
            return DownloadStart::Failed;
        if (slot->running)
            return DownloadStart::Busy;
        // running is claimed under the lock, so of two starts at the same time only one goes on.
        // From here every exit must go through fail, or end in the reader's EndDownload, or the
        // slot stays busy.
        slot->running = true;
        slot->cancel = false;
    }
    auto fail = [&slot] {
        EndDownload(*slot);
        return DownloadStart::Failed;
    };
    HttpExchange ex;
    ex.url = ConnectAddress(address);
    ex.headerLines = kDownloadHeaders;
    // The agent name changes with every start, for example "Agent123456" from the uptime in
    // milliseconds.
    ex.userAgent = "Agent" + std::to_string(UptimeMilliseconds());
    ex.useSystemProxy = true;
    ex.cookieFile = CookieFilePath().string();
    // Points into the shared state, so Cancel and RequestStop reach the stream's reads directly.
    ex.cancel = &slot->cancel;

    std::string output = OutputPathFor(address, savePath);
    // The lock test comes before the temporary file is made, so a held output leaves nothing
    // behind.
    if (HeldByAnotherWriter(output))
        return fail();
    auto part = std::make_unique<AtomicFile>(output, 0644);
    if (!part->IsOpen())
        return fail();
    // The address is checked after the file is made; on return, part goes out of scope and takes
    // its temporary file with it.
    if (ex.url.empty())
        return fail();

    std::unique_ptr<HttpStream> stream;
    std::int64_t total = -1;
    // tries of zero or less means 5 attempts. A failed open or a status outside 200 to 299 ends at
    // once with no retry; only a response without a usable Content-Length (a negative value) is
    // dropped and tried again.
    for (int i = 0, n = tries > 0 ? tries : 5; i < n; ++i) {
        stream = std::make_unique<HttpStream>();
        if (!stream->Open(ex))
            return fail();
        // An error page is no download: the address could not be opened.
        if (stream->Status() < 200 || stream->Status() > 299)
            return fail();
        total = stream->ContentLength();
        if (total >= 0)
            break;
        stream.reset();
    }
    if (total < 0)
        return fail();
    // The reader's body must be copyable; the stream and the file move in once.
    struct Transfer {
        std::unique_ptr<HttpStream> stream;
        std::unique_ptr<AtomicFile> part;
    };
    // The shared_ptr makes the lambda copyable; the reader moves both pointers out of it exactly
    // once.
    auto transfer = std::make_shared<Transfer>(Transfer{std::move(stream), std::move(part)});
    bool started = false;
    // A thread that cannot be made throws system_error, which counts as not started.
    try {
        started = downloads_->readers_.Start(
            [slot, transfer, total, callback = std::move(callback), check = std::move(check)](const StopFlag&) {
                DownloadReader(*slot, std::move(transfer->stream), std::move(transfer->part), total, callback,
                               check);
            });
    } catch (const std::system_error&) {
    }
    // The stream and the temporary file are dropped on this thread before fail clears running.
    if (!started) {
        transfer.reset();
        return fail();
    }
    return DownloadStart::Started;
}

}  // namespace vornix
