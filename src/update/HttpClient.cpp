#include "update/HttpClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/HttpTransport.h"
#include "platform/TextCodec.h"
#include "update/CookieStore.h"

namespace vornix {
namespace {

constexpr const char* kRequestAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const std::vector<std::string> kDownloadHeaders = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    // Always from the server, never from a cache on the way.
    "Pragma: no-cache",
    "Cache-Control: no-cache",
};

bool IsHttps(std::string_view address)
{
    return StartsWithNoCase(address, "https://");
}

// The host part with any ":port", as it stands in the address.
std::string_view HostAndPort(std::string_view address)
{
    std::size_t skip = 0;
    if (StartsWithNoCase(address, "http://"))
        skip = 7;
    else if (IsHttps(address))
        skip = 8;
    std::string_view rest = address.substr(skip);
    std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? rest : rest.substr(0, slash);
}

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

void StoreCookies(const std::string& rawHeaders, const std::string& host)
{
    if (FindNoCase(rawHeaders, "Set-Cookie: ") == std::string::npos)
        return;
    CookieStore store(CookieStore::DefaultPath());
    for (const auto& line : HeaderLines(rawHeaders)) {
        std::size_t at = FindNoCase(line, "Set-Cookie: ");
        if (at == std::string::npos)
            continue;
        std::string cookie = line.substr(at + 12);
        std::size_t eq = cookie.find('=');
        std::string name = eq == std::string::npos ? cookie : cookie.substr(0, eq);
        std::string data = eq == std::string::npos ? std::string() : cookie.substr(eq + 1);
        store.Set("http://" + host, name, data);
    }
}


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

std::int64_t UptimeMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The one download of the process. Never destroyed: a reader thread may
// still be running when the program ends.
struct DownloadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
};

DownloadState& Download()
{
    static auto* state = new DownloadState;
    return *state;
}

void EndDownload()
{
    DownloadState& d = Download();
    std::lock_guard lock(d.mutex);
    d.running = false;
    d.ended.notify_all();
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void DownloadReader(std::unique_ptr<HttpStream> stream, int fd, std::int64_t total,
                    DownloadCallback callback)
{
    std::vector<char> buffer(16384);
    std::int64_t start = UptimeMilliseconds();
    std::int64_t received = 0;
    for (;;) {
        std::size_t n = stream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (!WriteAll(fd, buffer.data(), n))
            break;
        received += static_cast<std::int64_t>(n);
        int percent = total > 0 ? static_cast<int>(received * 100 / total) : 100;
        std::int64_t elapsed = UptimeMilliseconds() - start;
        // Blocks that arrive within the first millisecond have no measurable speed.
        int speed = elapsed > 0
            ? static_cast<int>(std::lround(static_cast<double>(received) / (elapsed / 1000.0) / 1024.0))
            : 0;
        if (callback)
            callback(total, received, percent, speed);
    }
    ::close(fd);
    stream.reset();
    EndDownload();
}

}  // namespace

std::string HttpClient::HostOf(std::string_view address)
{
    std::string_view host = HostAndPort(address);
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos)
        host = host.substr(0, colon);
    return LowerAscii(host);
}

int HttpClient::PortOf(std::string_view address)
{
    std::string_view host = HostAndPort(address);
    std::size_t colon = host.find(':');
    if (colon == std::string_view::npos)
        return IsHttps(address) ? 443 : 80;
    int port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
        port = port * 10 + (host[i] - '0');
        if (port > 65535)
            return 0;
    }
    return port;
}

std::string HttpClient::PathOf(std::string_view address)
{
    std::string host = HostOf(address);
    std::size_t at = FindNoCase(address, host);
    if (at == std::string_view::npos)
        return "/";
    std::size_t slash = address.find('/', at);
    return slash == std::string_view::npos ? std::string("/") : std::string(address.substr(slash));
}

std::string HttpClient::Request(const std::string& address)
{
    std::string headers;
    return Request(address, {}, {}, headers, {});
}

std::string HttpClient::Request(const std::string& address, const std::string& method,
                                const std::string& proxy, std::string& headers,
                                const std::string& postData)
{
    body_.clear();
    responseHeaders_.clear();
    const std::string failed(255, '\0');
    std::string host = HostOf(address);
    std::string path = PathOf(address);

    if (FindNoCase(headers, "Accept: ") == std::string::npos)
        headers += kDefaultAccept;
    if (FindNoCase(headers, "Referer: ") == std::string::npos)
        headers += "Referer: " + address + "\r\n";
    if (FindNoCase(headers, "Accept-Language: ") == std::string::npos)
        headers += "Accept-Language: zh-cn\r\n";

    HttpExchange ex;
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
    if (host.empty())
        return failed;

    ex.url = std::string(IsHttps(address) ? "https://" : "http://") + host + ":" +
             std::to_string(PortOf(address)) + path;
    ex.headerLines = HeaderLines(headers);
    ex.userAgent = kRequestAgent;
    std::string proxyNoBlanks;
    for (char c : proxy)
        if (c != ' ')
            proxyNoBlanks += c;
    ex.proxy = proxyNoBlanks;

    HttpResult result = HttpPerform(ex);
    body_ = std::move(result.body);
    responseHeaders_ = std::move(result.rawHeaders);
    StoreCookies(responseHeaders_, host);
    return body_;
}

std::string HttpClient::GetPageText(const std::string& address, int wide)
{
    std::string body = Request(address);
    if (wide == 1)
        return Utf16LeToUtf8(body);
    std::size_t zero = body.find('\0');
    if (zero != std::string::npos)
        body.resize(zero);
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

bool HttpClient::DownloadRunning()
{
    DownloadState& d = Download();
    std::lock_guard lock(d.mutex);
    return d.running;
}

bool HttpClient::WaitForDownloadEnd(int timeoutMs)
{
    DownloadState& d = Download();
    std::unique_lock lock(d.mutex);
    return d.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !d.running; });
}

bool HttpClient::DownloadToFile(DownloadCallback callback, const std::string& address,
                                const std::string& savePath, int tries)
{
    {
        DownloadState& d = Download();
        std::lock_guard lock(d.mutex);
        if (d.running)
            return false;
        d.running = true;
    }
    HttpExchange ex;
    ex.url = address;
    ex.headerLines = kDownloadHeaders;
    ex.userAgent = "Agent" + std::to_string(UptimeMilliseconds());
    ex.useSystemProxy = true;

    std::string output = OutputPathFor(address, savePath);
    // Opened without truncating first, so a file that someone else holds
    // locked is left as it is.
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        EndDownload();
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        EndDownload();
        return false;
    }
    auto fail = [&] {
        ::close(fd);
        EndDownload();
        return false;
    };

    std::unique_ptr<HttpStream> stream;
    std::int64_t total = -1;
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
    std::thread(DownloadReader, std::move(stream), fd, total, std::move(callback)).detach();
    return true;
}

}  // namespace vornix
