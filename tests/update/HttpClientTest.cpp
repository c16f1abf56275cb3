/*
 * Exercises the update HTTP client against a local httplib server and libcurl's own URL parser. It
 * covers address splitting, header completion, request methods, proxying, cookies, page decoding,
 * size and time limits, and file downloads. Each fixture test builds a TempHome, a
 * LocalHttpServer, a DownloadSlot and a client tied to that slot. Handlers registered on
 * server.Server() answer the requests, and Seen() and CountFor() report what arrived. Downloads
 * run on a reader thread that the slot can cancel, stop and wait for, so tests call
 * downloads.WaitForEnd before they look at files or recorded progress.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "platform/CurlHttp.h"
#include "update/HttpClient.h"

namespace vornix {
namespace {

using test::LocalHttpServer;
using test::TempHome;

// The Accept value the client adds when the caller's headers carry none. It is held as a
// std::string so that the c_str() pointers stored in the static test tables stay valid for the
// whole run.
const std::string kDefaultAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// Reads the file as raw bytes. A missing file leaves the stream failed and the iterator range
// empty, so the result is "".
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds deterministic filler so that a dropped, doubled or misplaced chunk changes the bytes. For
// example, i=0 gives 'a', i=1 gives 7 % 26 = 7, 'h', and i=4 gives 28 % 26 = 2, 'c'.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// ---- address parts ----

struct AddressCase {
    // The address under test and the expected HostOf, PortOf and PathOf results. An empty host
    // with port 0 marks an address the client refuses, yet PathOf still yields a path for it.
    const char* address;
    const char* host;
    int port;
    const char* path;
};

// Parameterised over AddressCase, so each table row below runs as its own test.
class AddressParts : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressParts, SplitsHostPortAndPath)
{
    const auto& c = GetParam();
    // All three static splitters are checked on the same row, so one address must be read
    // consistently by each of them.
    EXPECT_EQ(HttpClient::HostOf(c.address), c.host);
    EXPECT_EQ(HttpClient::PortOf(c.address), c.port);
    EXPECT_EQ(HttpClient::PathOf(c.address), c.path);
}

// In this table the host is lower-cased while the path keeps its case. A missing path becomes "/",
// and the port defaults to 80, or to 443 for https, unless one is written.
INSTANTIATE_TEST_SUITE_P(Table, AddressParts, ::testing::Values(
    AddressCase{"HTTP://Example.COM/a/B", "example.com", 80, "/a/B"},
    AddressCase{"example.com", "example.com", 80, "/"},
    AddressCase{"Example.com:8080/x?y=1", "example.com", 8080, "/x?y=1"},
    AddressCase{"http://host:81", "host", 81, "/"},
    AddressCase{"http://host", "host", 80, "/"},
    AddressCase{"http://host/p?q=1&r=/s", "host", 80, "/p?q=1&r=/s"},
    AddressCase{"https://Secure.example/x", "secure.example", 443, "/x"},
    AddressCase{"https://secure.example:8443/", "secure.example", 8443, "/"},
    // A host that is part of the scheme's own letters.
    AddressCase{"http://h/x", "h", 80, "/x"},
    AddressCase{"https://t/x", "t", 443, "/x"},
    AddressCase{"HTTPS://p:8443/a", "p", 8443, "/a"},
    // The host ends where the path, the query or the fragment begins.
    AddressCase{"http://good.example?@evil.example/x", "good.example", 80, "/?@evil.example/x"},
    AddressCase{"http://good.example#@evil.example/x", "good.example", 80, "/"},
    AddressCase{"http://h/p#frag", "h", 80, "/p"},
    // A user name before the host, or a host no name can have, is refused.
    AddressCase{"http://user@evil.example/x", "", 0, "/x"},
    AddressCase{"http://good.example:80@evil.example/", "", 0, "/"},
    AddressCase{"http://evil.example\\@good.example/", "", 0, "/"},
    AddressCase{"http://ev%69l.example/", "", 0, "/"},
    AddressCase{"ftp://h/x", "", 0, "/x"},
    AddressCase{"http:///x", "", 0, "/x"},
    AddressCase{"http://h:8x/", "", 0, "/"}));

// The client connects where HostOf points: libcurl's own parser reads the
// same host and port out of the address the client hands it.
class ConnectHost : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectHost, LibcurlSeesTheHostThatHostOfGives)
{
    // The address is copied into a std::string because the table holds raw C strings.
    const std::string address = GetParam();
    // ConnectAddress is what the client would hand libcurl, so it is the string libcurl must parse
    // back.
    const std::string connect = HttpClient::ConnectAddress(address);
    // An address that HostOf or PortOf refuses must give no connect address at all.
    if (HttpClient::HostOf(address).empty() || HttpClient::PortOf(address) == 0) {
        EXPECT_EQ(connect, "");
        return;
    }
    // The deleter frees the CURLU handle even when an ASSERT below returns from the test early.
    struct UrlDeleter {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Streaming connect prints the rewritten address when libcurl rejects it.
    ASSERT_EQ(curl_url_set(url.get(), CURLUPART_URL, connect.c_str(), 0), CURLUE_OK) << connect;
    char* host = nullptr;
    char* port = nullptr;
    ASSERT_EQ(curl_url_get(url.get(), CURLUPART_HOST, &host, 0), CURLUE_OK);
    ASSERT_EQ(curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT), CURLUE_OK);
    EXPECT_EQ(std::string(host), HttpClient::HostOf(address));
    // libcurl hands the port back as text, so it is turned into a number before it is compared.
    EXPECT_EQ(std::atoi(port), HttpClient::PortOf(address));
    curl_free(host);
    curl_free(port);
    // Nothing of a user name survives into what libcurl reads.
    char* user = nullptr;
    // CURLUE_NO_USER means libcurl found no user part, so a refused "user@" form cannot come back
    // through the rewritten address.
    EXPECT_EQ(curl_url_get(url.get(), CURLUPART_USER, &user, 0), CURLUE_NO_USER);
    curl_free(user);
}

// The table mixes plain addresses with tricky ones: query or fragment "@" tricks, backslashes,
// percent escapes, IPv6, out-of-range ports, foreign schemes and whitespace.
INSTANTIATE_TEST_SUITE_P(Table, ConnectHost, ::testing::Values(
    "http://h/x", "https://t/x", "HTTP://Example.COM:8080/a?b=c#d", "example.com", "Example.com:8080/x?y=1",
    "http://good.example?@evil.example/x", "http://good.example#@evil.example/x",
    "http://good.example/?x=@evil.example", "http://user@evil.example/x", "http://a:b@evil.example/",
    "http://good.example:80@evil.example/", "http://evil.example\\@good.example/",
    "http://good.example\\.evil.example/", "http://ev%69l.example/", "http://[::1]/", "http://h:65536/",
    "http://h:0/", "ftp://h/x", "http:///x", "http://h /x", "http://h\tx/"));

// ---- requests against a local server ----

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives GET and POST on /echo distinct bodies, "ok" and "posted", so a test can tell from
        // the returned body which method the server routed.
        server.Server().Get("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        server.Server().Post("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("posted", "text/plain");
        });
    }
    // Waits up to 20 s for any download still running, even after a failed assertion, before the
    // members are destroyed.
    void TearDown() override { EXPECT_TRUE(downloads.WaitForEnd(20000)); }

    // Members are built in declaration order and destroyed in reverse, so the temporary home
    // exists before the server and the download slot.
    TempHome home;
    LocalHttpServer server;
    DownloadSlot downloads;
    // Declared after downloads, which it is constructed from, so the slot is built first and
    // outlives the client.
    HttpClient client{downloads};
};

struct HeaderCase {
    // given is the caller's header text, and the request also completes that text in place. accept
    // and language are the exact values the server must see. defaultReferer true means the Referer
    // must equal the request address.
    const char* name;
    const char* given;
    const char* accept;        // value the server must see, exactly once
    const char* language;
    bool defaultReferer;
};

class HeaderCompletion : public HttpClientTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCompletion, AddsOnlyMissingDefaults)
{
    const auto& c = GetParam();
    std::string url = server.Url("/echo");
    std::string headers = c.given;
    // The arguments are the address, method, proxy, headers and post data. Empty method, proxy and
    // data give a plain GET to the /echo handler.
    EXPECT_EQ(client.Request(url, "", "", headers, ""), "ok");
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // A count of exactly one proves no default was added beside a caller's line that differs only
    // in letter case.
    EXPECT_EQ(seen[0].HeaderCount("Accept"), 1u);
    EXPECT_EQ(seen[0].Header("Accept"), c.accept);
    EXPECT_EQ(seen[0].HeaderCount("Accept-Language"), 1u);
    EXPECT_EQ(seen[0].Header("Accept-Language"), c.language);
    EXPECT_EQ(seen[0].HeaderCount("Referer"), 1u);
    if (c.defaultReferer) {
        EXPECT_EQ(seen[0].Header("Referer"), url);
    }
    // The browser-style User-Agent is always sent here, whatever headers the caller gives.
    EXPECT_EQ(seen[0].Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    // The caller's text is completed in place.
    EXPECT_EQ(headers.rfind(c.given, 0), 0u);
}

// Header names match without regard to case: "accept:" and "ACCEPT:" both stop the default Accept
// line. The lambda turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Table, HeaderCompletion, ::testing::Values(
    HeaderCase{"Empty", "", kDefaultAccept.c_str(), "zh-cn", true},
    HeaderCase{"LowerAccept", "accept: text/html\r\n", "text/html", "zh-cn", true},
    HeaderCase{"UpperAccept", "ACCEPT: text/plain\r\n", "text/plain", "zh-cn", true},
    HeaderCase{"OwnLanguage", "Accept-language: en\r\n", kDefaultAccept.c_str(), "en", true},
    HeaderCase{"OwnReferer", "referer: http://elsewhere/\r\n", kDefaultAccept.c_str(), "zh-cn", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, EmptyHeadersGetTheThreeDefaultLinesInOrder)
{
    std::string url = server.Url("/echo");
    std::string headers;
    client.Request(url, "GET", "", headers, "");
    // The defaults are appended as Accept, then Referer (the request address), then
    // Accept-Language, and each line ends with CRLF.
    EXPECT_EQ(headers, "Accept: " + kDefaultAccept + "\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn\r\n");
}

struct MethodCase {
    // sent false means the server must never see a request. contentType or contentLength "" means
    // that header must be absent. result nullptr skips the body check.
    const char* name;
    const char* method;
    const char* postData;
    bool sent;
    const char* seenMethod;
    const char* contentType;   // empty: header must be absent
    const char* contentLength;
    const char* result;   // nullptr: not looked at
};

class Methods : public HttpClientTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(Methods, SendsOnlyGetAndPost)
{
    const auto& c = GetParam();
    // This server waits for a body that a POST without Content-Length never
    // sends; let it give up quickly.
    server.Server().set_read_timeout(0, 300000);
    std::string headers;
    // The method string is passed through exactly as written in the table, including lower case
    // and unsupported names.
    std::string body = client.Request(server.Url("/echo"), c.method, "", headers, c.postData);
    auto seen = server.Seen();
    if (!c.sent) {
        EXPECT_TRUE(seen.empty());
        // For a refused method the test expects a string of 255 zero bytes rather than an empty
        // string.
        EXPECT_EQ(body, std::string(255, '\0'));
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.seenMethod);
    EXPECT_EQ(seen[0].body, c.postData);
    // An empty expected value means the header must not appear at all, so the expected count is 0.
    EXPECT_EQ(seen[0].HeaderCount("Content-Type"), *c.contentType ? 1u : 0u);
    EXPECT_EQ(seen[0].Header("Content-Type"), c.contentType);
    EXPECT_EQ(seen[0].HeaderCount("Content-Length"), *c.contentLength ? 1u : 0u);
    EXPECT_EQ(seen[0].Header("Content-Length"), c.contentLength);
    if (c.result) {
        EXPECT_EQ(body, c.result);
    }
}

// Method names match case-sensitively, so "get" and "post" are refused like "PUT". In PostWithData
// the length "9" is the character count of "a=1&b=%E4": a, =, 1, &, b, =, %, E, 4.
INSTANTIATE_TEST_SUITE_P(Table, Methods, ::testing::Values(
    MethodCase{"None", "", "", true, "GET", "", "", "ok"},
    MethodCase{"Get", "GET", "", true, "GET", "", "", "ok"},
    MethodCase{"PostWithData", "POST", "a=1&b=%E4", true, "POST",
               "application/x-www-form-urlencoded", "9", "posted"},
    MethodCase{"PostEmpty", "POST", "", true, "POST", "", "", nullptr},
    MethodCase{"LowerGet", "get", "", false, "", "", "", ""},
    MethodCase{"LowerPost", "post", "x=1", false, "", "", "", ""},
    MethodCase{"Put", "PUT", "x=1", false, "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, ProxyReceivesTheWholeAddress)
{
    // The proxy is the local server; the named host is never looked up.
    std::string proxy = " 127.0.0.1 :" + std::to_string(server.Port());
    std::string headers;
    // The pattern ".*" matches any path, so the handler catches the absolute address a proxy
    // receives.
    server.Server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("via proxy", "text/plain");
    });
    EXPECT_EQ(client.Request("http://release.vornix.invalid/page?x=1", "", proxy, headers, ""), "via proxy");
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // A proxy is sent the whole address as the request target, query included, not only the path.
    EXPECT_EQ(seen[0].path, "http://release.vornix.invalid/page?x=1");
}

TEST_F(HttpClientTest, UnreachableServerGivesEmptyBody)
{
    int port;
    {
        // The server is destroyed at the end of this scope, so its port is expected to have no
        // listener when the request is made.
        LocalHttpServer gone;
        port = gone.Port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    // Both the raw request and the page-text call report a failed connection as an empty string.
    EXPECT_EQ(client.Request(url), "");
    EXPECT_EQ(client.GetPageText(url), "");
}

TEST_F(HttpClientTest, ErrorPageBodyIsReturnedLikeAnyOther)
{
    server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    // A 404 status does not suppress the body: the text of the error page comes back as it would
    // for 200.
    EXPECT_EQ(client.Request(server.Url("/missing")), "not here");
}

TEST_F(HttpClientTest, CookiesComeBackToTheSameHostOnly)
{
    // The handler sends two Set-Cookie headers on each call. round switches sid from "abc" (with
    // Path=/) on the first call to "new" on later ones, so the test can see the jar update.
    int round = 0;
    server.Server().Get("/cookies", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", round == 0 ? "sid=abc; Path=/" : "sid=new");
        res.set_header("Set-Cookie", "theme=dark");
        res.set_content("c", "text/plain");
        ++round;
    });
    // This first call stores the cookies that the second client later picks up.
    client.Request(server.Url("/cookies"));
    // A fresh client, as the wizard's screenshots and the release check use.
    HttpClient later;
    // A second HttpClient with no slot still sees the first one's cookies, so the cookie jar is
    // shared between clients rather than held per instance.
    later.Request(server.Url("/echo"));
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 2u);
    // seen[0] is the /cookies request, which was sent before any cookie had been set.
    EXPECT_EQ(seen[0].HeaderCount("Cookie"), 0u);
    std::string sent = seen[1].Header("Cookie");
    EXPECT_NE(sent.find("sid=abc"), std::string::npos) << sent;
    EXPECT_NE(sent.find("theme=dark"), std::string::npos) << sent;

    client.Request(server.Url("/cookies"));
    later.Request(server.Url("/echo"));
    seen = server.Seen();
    ASSERT_EQ(seen.size(), 4u);
    // The second /cookies reply replaced sid, so only the new value travels and the old one is
    // gone.
    EXPECT_NE(seen[3].Header("Cookie").find("sid=new"), std::string::npos) << seen[3].Header("Cookie");
    EXPECT_EQ(seen[3].Header("Cookie").find("sid=abc"), std::string::npos);

    // Another host (the same server under another name) gets none of them.
    later.Request("http://localhost:" + std::to_string(server.Port()) + "/echo");
    // The request to "localhost" is the same server under another host name, and it must arrive
    // without any Cookie header.
    seen = server.Seen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].HeaderCount("Cookie"), 0u);

    // The jar is a file beside the program, readable by the user only.
    auto jar = HttpClient::CookieFilePath();
    // Masking with perms::all drops set-id and sticky bits, so the jar must be exactly owner read
    // and write (0600).
    EXPECT_EQ(std::filesystem::status(jar).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The jar is a readable file holding the stored cookie names, such as "theme".
    EXPECT_NE(ReadFile(jar).find("theme"), std::string::npos);
}

struct PageCase {
    // body is the raw bytes served, contentType is the header sent with them, and text is the
    // UTF-8 result GetPageText must return.
    const char* name;
    std::string body;
    const char* contentType;
    const char* text;
};

class PageText : public HttpClientTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageText, DecodesByDeclaredCharsetOrMark)
{
    const auto& c = GetParam();
    // The handler captures c by reference. GetParam returns a reference to the stored parameter,
    // which lives for the whole test.
    server.Server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.body, c.contentType);
    });
    EXPECT_EQ(client.GetPageText(server.Url("/page")), c.text);
}

// An undeclared charset decodes the same way as an explicit charset=gbk, a quoted charset value is
// accepted, a UTF-8 byte order mark is dropped, and text stops at the first zero byte.
INSTANTIATE_TEST_SUITE_P(Table, PageText, ::testing::Values(
    PageCase{"GbkByDefault", "[\xB0\xE6\xB1\xBE]1.2", "text/html", "[版本]1.2"},
    PageCase{"DeclaredUtf8", "[版本]1.2", "text/html; charset=UTF-8", "[版本]1.2"},
    PageCase{"QuotedUtf8", "[版本]", "text/html; charset=\"utf-8\"", "[版本]"},
    PageCase{"ByteOrderMark", "\xEF\xBB\xBF[版本]", "text/plain", "[版本]"},
    PageCase{"DeclaredGbk", "\xB0\xE6", "text/html; charset=gbk", "版"},
    PageCase{"EndsAtZeroByte", std::string("ab\0cd", 5), "text/plain", "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, WidePageIsReadAsUtf16UpToItsFirstZeroCharacter)
{
    // The length is given explicitly because the literal contains zero bytes. The trailing 'x'
    // sits after a zero code unit and must not appear in the result.
    const std::string body("H\0I\0\x2c\x67\x3d\xd8\x00\xde\0\0x\0", 14);
    server.Server().Get("/wide", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/plain");
    });
    // The second argument, 1, selects the reading named in the test, and the expected result is
    // the UTF-8 text shown.
    EXPECT_EQ(client.GetPageText(server.Url("/wide"), 1), "HI本\xF0\x9F\x98\x80");
}

// ---- downloads ----

struct Progress {
    // Fields follow the callback's argument order: total size, bytes received so far, percent and
    // speed.
    std::int64_t total, received;
    int percent, speed;
};

// Collects progress reports that arrive on the download thread. The lambda captures this, so a
// Recorder must outlive its download, which is why tests wait for the end before it leaves scope.
class Recorder {
public:
    // Every report is appended under the mutex, because the download thread and the test thread
    // both touch calls_.
    DownloadCallback Callback()
    {
        return [this](std::int64_t t, std::int64_t r, int p, int s) {
            std::lock_guard lock(mutex_);
            calls_.push_back({t, r, p, s});
        };
    }
    // Returns a copy taken under the lock, so the test can iterate while the thread might still
    // append.
    std::vector<Progress> Calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Progress> calls_;
};

struct OutputCase {
    const char* address;
    // expected uses the same "~" prefix, and both are expanded before they are compared.
    const char* savePath;   // "~" stands for the temporary program directory
    const char* expected;
};

class OutputPath : public HttpClientTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputPath, FollowsTheSavePathForm)
{
    const auto& c = GetParam();
    // Only a leading "~" is replaced, and the rest of the text is kept, so "~/sub/" becomes the
    // temporary directory followed by "/sub/".
    auto expand = [&](std::string s) {
        if (s.rfind("~", 0) == 0)
            s = home.Dir().string() + s.substr(1);
        return s;
    };
    // OutputPathFor is static, so the save-path rules are checked without any request being made.
    EXPECT_EQ(HttpClient::OutputPathFor(c.address, expand(c.savePath)), expand(c.expected));
}

// Taken row by row: an empty save path takes the address's last segment in the program directory,
// and a bare name goes into that directory. A trailing slash adds the address's file name, a full
// path is kept as it is, and an address with no slash is used whole as the name.
INSTANTIATE_TEST_SUITE_P(Table, OutputPath, ::testing::Values(
    OutputCase{"http://h/dir/new.zip", "", "~/new.zip"},
    OutputCase{"http://h/dir/new.zip", "saved.bin", "~/saved.bin"},
    OutputCase{"http://h/dir/new.zip", "~/sub/", "~/sub/new.zip"},
    OutputCase{"http://h/dir/new.zip", "~/sub/other.bin", "~/sub/other.bin"},
    OutputCase{"noslash", "", "~/noslash"}));

TEST_F(HttpClientTest, DownloadWritesFileAndReachesHundredOnlyAtTheEnd)
{
    const std::string data = Pattern(200000);
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/dir/new.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(data.size(), "application/octet-stream",
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                // Each provider call writes up to 7000 bytes. For 200000 bytes that is 28 calls of
                // 7000, ending at 196000, and then one call of 4000.
                std::size_t n = std::min<std::size_t>(7000, data.size() - offset);
                sink.write(data.data() + offset, n);
                return true;
            });
    });
    Recorder rec;
    // true only means the download started. The file is written on the download thread, so the
    // test waits before reading it.
    ASSERT_TRUE(client.DownloadToFile(rec.Callback(), server.Url("/dir/new.bin"), "plain.bin"));
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    EXPECT_EQ(ReadFile(home.Dir() / "plain.bin"), data);

    auto calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    std::int64_t last = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].total, 200000);
        EXPECT_GT(calls[i].received, last);
        last = calls[i].received;
        // percent is the integer share of the total, so 196000 received gives 196000 * 100 /
        // 200000 = 98.
        EXPECT_EQ(calls[i].percent, static_cast<int>(calls[i].received * 100 / 200000));
        EXPECT_GE(calls[i].speed, 0);
        // Every report but the last must stay under 100, because 100 signals the end.
        if (i + 1 < calls.size()) {
            EXPECT_LT(calls[i].percent, 100);
        }
    }
    EXPECT_EQ(calls.back().received, 200000);
    EXPECT_EQ(calls.back().percent, 100);
    // Sent with the download's own headers and asking caches to stay out of it.
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Accept"), "*/*");
    EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(seen[0].Header("Cache-Control"), "no-cache");
    // This User-Agent prefix has no space before "(compatible", which sets it apart from the one
    // ordinary requests send.
    EXPECT_EQ(seen[0].Header("User-Agent").rfind("Mozilla/4.0(compatible; MSIE 6.0", 0), 0u);
}

TEST_F(HttpClientTest, BrokenTransferLeavesNoFileAndNeverReportsHundred)
{
    const std::string data = Pattern(60000);
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/broken", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(data.size(), "application/octet-stream",
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                // Returning false makes the server close the connection after 25000 of the 60000
                // declared bytes.
                if (offset >= 25000)
                    return false;   // the server gives up half-way
                sink.write(data.data() + offset, 25000);
                return true;
            });
    });
    Recorder rec;
    // An empty save path names the file after the address, so the file checked below is "broken"
    // in the program directory.
    ASSERT_TRUE(client.DownloadToFile(rec.Callback(), server.Url("/broken"), ""));
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    // A transfer that breaks off leaves no partial file under the target name.
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "broken"));
    auto calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& c : calls)
        EXPECT_LT(c.percent, 100);
}

// Content-Length: 0 is a whole file at once: its one report is 100 percent,
// so whoever waits for the end is not left waiting.
TEST_F(HttpClientTest, EmptyFileStartsAndReportsItsEndOnce)
{
    server.Server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        // An empty body makes httplib send Content-Length: 0.
        res.set_content("", "application/octet-stream");
    });
    Recorder rec;
    ASSERT_TRUE(client.DownloadToFile(rec.Callback(), server.Url("/empty"), ""));
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    const auto calls = rec.Calls();
    // A zero-length file produces exactly one report, and no further report follows it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].total, 0);
    EXPECT_EQ(calls[0].received, 0);
    EXPECT_EQ(calls[0].percent, 100);
    // Even an empty download creates the file, at size zero.
    EXPECT_TRUE(std::filesystem::exists(home.Dir() / "empty"));
    EXPECT_EQ(std::filesystem::file_size(home.Dir() / "empty"), 0u);
}

// A page or a picture that trickles in ends at its overall time limit, read
// as an address that could not be opened.
struct TrickleCase {
    const char* name;
    // true fetches through GetPageText, and false fetches through the raw Request used for
    // pictures.
    bool page;
};

// Lets gtest print the row's name instead of its raw bytes.
void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

class Trickle : public HttpClientTest, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(Trickle, EndsAtItsTimeLimit)
{
    // Counts the bytes the server has written, so the test can see how soon the client hung up.
    std::atomic<int> sent{0};
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        // One byte every 100 ms for 15 s: never slow enough to count as stalled.
        res.set_content_provider(1000000, "text/html", [&](size_t offset, size_t, httplib::DataSink& sink) {
            // 150 one-byte writes at 100 ms each stretch over 15 s.
            if (offset >= 150)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++sent;
            return sink.write("a", 1);
        });
    });
    // Sets two limits, of 1 s and 2 s. Bytes arrive every 100 ms, so only the overall limit can
    // end this transfer.
    client.SetTimeLimits(std::chrono::milliseconds(1000), std::chrono::milliseconds(2000));
    const auto start = std::chrono::steady_clock::now();
    const std::string body =
        GetParam().page ? client.GetPageText(server.Url("/trickle")) : client.Request(server.Url("/trickle"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(body, "");
    // Far below the 15 s the server would go on for.
    EXPECT_LT(took, std::chrono::seconds(8));
    // Fewer than 100 bytes means fewer than 10 s of trickle had passed when the client stopped
    // reading.
    EXPECT_LT(sent.load(), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, Trickle,
                         ::testing::Values(TrickleCase{"Page", true}, TrickleCase{"Picture", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A download is checked while it is still a temporary file; only a file the
// check passes takes the name, so a failing one never replaces a release. A
// failing file is kept under the name the check gives, never over a file and
// never runnable.
struct CheckedCase {
    const char* name;
    // passes decides what the check returns. otherNameTaken puts a file under release.zip.failed
    // beforehand.
    bool passes;
    bool otherNameTaken;  // a file already holds the failing file's name
};

// Prints the row's name in gtest messages.
void PrintTo(const CheckedCase& c, std::ostream* os) { *os << c.name; }

class CheckedDownload : public HttpClientTest, public ::testing::WithParamInterface<CheckedCase> {};

TEST_P(CheckedDownload, OnlyAPassingFileTakesTheName)
{
    const CheckedCase& c = GetParam();
    const std::string data = Pattern(150000);
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/release.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(data, "application/octet-stream");
    });
    namespace fs = std::filesystem;
    const auto target = home.Dir() / "release.zip";
    const auto other = home.Dir() / "release.zip.failed";
    // The target already holds a release with mode 0755, which the test later checks is unchanged
    // by a failing download.
    const std::string signedBytes = "the signed release";
    { std::ofstream(target, std::ios::binary) << signedBytes; }
    fs::permissions(target, fs::perms(0755));
    // A file already under the failing name must survive, and the download must not be written
    // over it.
    if (c.otherNameTaken)
        std::ofstream(other, std::ios::binary) << "someone else's";

    std::mutex mutex;
    std::string checkedBytes;
    std::string targetWhileChecked;
    std::string checkedPath;
    // Runs on the download thread, so what it sees is stored under the mutex. It returns "" to
    // pass the file, or the path under which a failing file should be kept.
    DownloadCheck check = [&](const std::string& path) {
        std::lock_guard lock(mutex);
        checkedPath = path;
        checkedBytes = ReadFile(path);
        targetWhileChecked = ReadFile(target);
        return c.passes ? std::string() : other.string();
    };
    Recorder rec;
    // The arguments are the callback, address, empty save path, tries of 0 and the check. Started
    // means the transfer began; the outcome is known only after WaitForEnd.
    ASSERT_EQ(client.StartDownload(rec.Callback(), server.Url("/release.zip"), "", 0, check), DownloadStart::Started);
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(checkedBytes, data) << "the check sees the whole file";
        EXPECT_EQ(targetWhileChecked, signedBytes) << "checked before it takes the name";
        // The check saw a temporary path, not the final name, so the target was still untouched
        // while it ran.
        EXPECT_NE(checkedPath, target.string());
    }
    EXPECT_EQ(ReadFile(target), c.passes ? data : signedBytes);
    // Mode 0755 survives both when the file is replaced and when it is left alone.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
    if (!c.passes && !c.otherNameTaken) {
        EXPECT_EQ(ReadFile(other), data);
        // No execute bit may be set on the kept failing file.
        EXPECT_EQ(fs::status(other).permissions() & fs::perms(0111), fs::perms::none);
    }
    if (c.otherNameTaken) {
        EXPECT_EQ(ReadFile(other), "someone else's");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.Dir()))
        if (e.path().filename().string().find("release") != std::string::npos)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the passing case with no taken name leaves release.zip alone. In every other case
    // release.zip.failed is also present, and no temporary file remains in either case.
    const std::vector<std::string> expected =
        c.passes && !c.otherNameTaken ? std::vector<std::string>{"release.zip"}
                                      : std::vector<std::string>{"release.zip", "release.zip.failed"};
    EXPECT_EQ(names, expected) << "no temporary is left behind";
    // The page moves on either way.
    const auto calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    // The last report reaches 100 whether or not the check passed.
    EXPECT_EQ(calls.back().percent, 100);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckedDownload,
                         ::testing::Values(CheckedCase{"Passes", true, false}, CheckedCase{"Fails", false, false},
                                           CheckedCase{"FailsOtherNameTaken", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoLengthCase {
    // tries is passed to DownloadToFile, and requests is how many GETs the server must then see.
    int tries;
    std::size_t requests;
};

class NoLength : public HttpClientTest, public ::testing::WithParamInterface<NoLengthCase> {};

TEST_P(NoLength, TriesThenFails)
{
    server.Server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        // A chunked reply carries no Content-Length, so the size is unknown.
        res.set_chunked_content_provider("application/octet-stream",
            [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
    });
    Recorder rec;
    // Here the failure is returned synchronously, after all tries have been spent.
    EXPECT_FALSE(client.DownloadToFile(rec.Callback(), server.Url("/chunked"), "", GetParam().tries));
    // The table expects 0 and -1 tries to give 5 requests, and 2 tries to give 2.
    EXPECT_EQ(server.CountFor("/chunked"), GetParam().requests);
    // After a failed start, the slot is free again.
    EXPECT_FALSE(downloads.Running());
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "chunked"));
}

INSTANTIATE_TEST_SUITE_P(Table, NoLength, ::testing::Values(
    NoLengthCase{0, 5}, NoLengthCase{2, 2}, NoLengthCase{-1, 5}));

TEST_F(HttpClientTest, ErrorStatusIsNoDownload)
{
    server.Server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not found page", "text/html");
    });
    Recorder rec;
    EXPECT_FALSE(client.DownloadToFile(rec.Callback(), server.Url("/gone"), ""));
    // An error status is not retried, and no progress is reported for it.
    EXPECT_EQ(server.CountFor("/gone"), 1u);
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(HttpClientTest, UnopenableAddressOrFileFails)
{
    Recorder rec;
    // An empty address, and a save path in a directory that does not exist, both fail before any
    // request is sent.
    EXPECT_FALSE(client.DownloadToFile(rec.Callback(), "", "x.bin"));
    EXPECT_FALSE(client.DownloadToFile(rec.Callback(), server.Url("/echo"),
                                       (home.Dir() / "no-such-dir" / "x.bin").string()));
    EXPECT_TRUE(server.Seen().empty());
}

TEST_F(HttpClientTest, FileHeldByAnotherWriterIsLeftAlone)
{
    auto path = home.Dir() / "held.bin";
    { std::ofstream(path) << "keep me"; }
    // The test holds an exclusive, non-blocking flock on the file, the way another writer would.
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Recorder rec;
    // The client must refuse while the lock is held, leaving the content intact and sending no
    // request.
    EXPECT_FALSE(client.DownloadToFile(rec.Callback(), server.Url("/echo"), "held.bin"));
    ::close(fd);
    EXPECT_EQ(ReadFile(path), "keep me");
    EXPECT_TRUE(server.Seen().empty());
}

TEST_F(HttpClientTest, SecondDownloadWhileOneRunsIsRefused)
{
    const std::string data = Pattern(30000);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(data.size(), "application/octet-stream",
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                // The first chunk goes out at once. Every later chunk blocks until release, which
                // keeps the first download running.
                if (offset > 0) {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return release; });
                }
                sink.write(data.data() + offset, 10000);
                return true;
            });
    });
    Recorder first, second;
    ASSERT_TRUE(client.DownloadToFile(first.Callback(), server.Url("/slow"), "first.bin"));
    // A second client built on the same slot shares its one running download.
    HttpClient other{downloads};
    // StartDownload reports Busy instead of false, and the refusal creates no file and sends no
    // request.
    EXPECT_EQ(other.StartDownload(second.Callback(), server.Url("/slow"), "second.bin"), DownloadStart::Busy);
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "second.bin"));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    EXPECT_EQ(ReadFile(home.Dir() / "first.bin"), data);
    EXPECT_TRUE(second.Calls().empty());
    // Only the first download's request reached the server, so the refused start sent nothing.
    EXPECT_EQ(server.CountFor("/slow"), 1u);
    // Once it ended, the next download may start.
    ASSERT_TRUE(other.DownloadToFile(second.Callback(), server.Url("/slow"), "second.bin"));
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    EXPECT_EQ(ReadFile(home.Dir() / "second.bin"), data);
}


// An https server whose certificate nobody vouches for: the client must refuse it.
TEST(HttpsClient, UntrustedCertificateIsRefused)
{
    // A standalone test with no fixture, because it needs its own TLS server.
    test::TempHome home;
    auto cert = home.Dir() / "cert.pem";
    auto key = home.Dir() / "key.pem";
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                       key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    // Without the openssl tool there is nothing to serve, so the test is skipped rather than
    // failed.
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate";
    httplib::SSLServer server(cert.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> served{0};
    server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("secret", "text/plain");
    });
    // An ephemeral port is bound first, so the address is known before the listening thread
    // starts.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listening([&] { server.listen_after_bind(); });
    // Spins until the server accepts connections, so the client does not race the listener.
    while (!server.is_running())
        std::this_thread::yield();

    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/x";
    HttpClient client;
    EXPECT_EQ(client.Request(url), "");
    // The empty {} callback means no progress is reported.
    EXPECT_FALSE(client.DownloadToFile({}, url, "x.bin"));
    // Zero served requests shows the TLS handshake was refused before any request reached the
    // handler.
    EXPECT_EQ(served.load(), 0);
    server.stop();
    listening.join();
}


// ---- hostile servers ----

struct DamageCase {
    const char* name;
    // Each kind reaches the fixed handler below through the captured variable.
    int kind;   // 0: breaks off half-way, 1: error status, 2: no length, 3: cancelled
};

class ExistingFile : public HttpClientTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ExistingFile, FailedDownloadLeavesItByteForByte)
{
    const std::string data = Pattern(60000);
    const int kind = GetParam().kind;
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/new.bin", [&](const httplib::Request&, httplib::Response& res) {
        if (kind == 1) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        } else if (kind == 2) {
            // Kind 2 sends the whole body in chunks with no length, which the client refuses.
            res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
                sink.write(data.data(), data.size());
                sink.done();
                return true;
            });
        } else {
            res.set_content_provider(data.size(), "application/octet-stream",
                [&](size_t offset, size_t, httplib::DataSink& sink) {
                    if (kind == 0 && offset >= 25000)
                        return false;
                    // Kind 3 cancels from inside the transfer, then waits 300 ms so the cancel can
                    // take effect before one more byte is offered.
                    if (kind == 3 && offset >= 25000) {
                        downloads.Cancel();
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        return sink.write(data.data() + offset, 1);
                    }
                    sink.write(data.data() + offset, 25000);
                    return true;
                });
        }
    });
    // The existing file's content, which every failure kind must leave byte for byte.
    const std::string before = "keep me\n" + Pattern(100);
    { std::ofstream(home.Dir() / "new.bin", std::ios::binary) << before; }
    Recorder rec;
    // The result is not checked here because the kinds fail at different points. Some fail when
    // the download starts, others after it has started, and the wait below covers both.
    client.DownloadToFile(rec.Callback(), server.Url("/new.bin"), "new.bin", 2);
    ASSERT_TRUE(downloads.WaitForEnd(20000));
    EXPECT_EQ(ReadFile(home.Dir() / "new.bin"), before);
    // Nothing else is left beside it.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.Dir()))
        files += e.path().filename() != "Vornix时间.cookies";
    // Only the original file may remain, so no temporary or partial copy is left.
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ExistingFile, ::testing::Values(
    DamageCase{"BrokenOff", 0}, DamageCase{"ErrorStatus", 1}, DamageCase{"NoLength", 2},
    DamageCase{"Cancelled", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, EndlessPageReadsAsUnopenable)
{
    // Markup without end, but a version at 5 MiB: past the limit, never read.
    std::atomic<std::size_t> sent{0};
    const std::string block = std::string(64 * 1024 - 20, 'x') + "[版本]9[版本]<br>\n";
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html; charset=utf-8", [&](size_t, httplib::DataSink& sink) {
            // 64u << 20 is 64 MiB, a stop for the test server far past the client's page limit.
            if (sent >= (64u << 20))
                return false;   // a bound for the test, far past the limit
            sent += block.size();
            return sink.write(block.data(), block.size());
        });
    });
    // A page that runs past kMaxPageBytes reads as empty, even though the marker text appears
    // earlier in it.
    EXPECT_TRUE(client.GetPageText(server.Url("/endless")).empty());
    EXPECT_LE(client.BytesReceived(), kMaxPageBytes);
    // More than half the limit must have arrived, so the client stopped near the limit rather than
    // at once.
    EXPECT_GT(client.BytesReceived(), kMaxPageBytes / 2);
    // A page just under the limit is still read.
    const std::string big = "[版本]9[版本]" + std::string(kMaxPageBytes - 20, ' ');
    server.Server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "text/html; charset=utf-8");
    });
    EXPECT_EQ(client.GetPageText(server.Url("/big")).size(), big.size());
}

TEST_F(HttpClientTest, ResourcesAreBoundedToo)
{
    // One byte more than the resource limit.
    const std::string picture(kMaxResourceBytes + 1, 'p');
    server.Server().Get("/huge.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/png");
    });
    EXPECT_TRUE(client.Request(server.Url("/huge.png")).empty());
    EXPECT_LE(client.BytesReceived(), kMaxResourceBytes);
    // The second argument raises the limit to the picture's own size, and then the whole body is
    // returned.
    EXPECT_EQ(client.Request(server.Url("/huge.png"), picture.size()), picture);
}

TEST_F(HttpClientTest, EndlessHeadersEndTheRequest)
{
    server.Server().Get("/headers", [](const httplib::Request&, httplib::Response& res) {
        // 200 headers of over 1000 bytes each make at least 200000 bytes of headers, which the
        // test relies on to exceed kMaxHeaderBytes.
        for (int i = 0; i < 200; ++i)
            res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
        res.set_content("body", "text/plain");
    });
    EXPECT_TRUE(client.Request(server.Url("/headers")).empty());
    EXPECT_LE(client.ResponseHeaders().size(), kMaxHeaderBytes);
    // A download facing the same oversized headers fails, and no file is left behind.
    EXPECT_FALSE(client.DownloadToFile({}, server.Url("/headers"), "h.bin"));
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "h.bin"));
}

TEST_F(HttpClientTest, CancelEndsATricklingDownload)
{
    // A server path that trickles bytes for 600 s.
    test::TrickleFile trickle(server, "/trickle", 600);
    Recorder rec;
    ASSERT_TRUE(client.DownloadToFile(rec.Callback(), server.Url("/trickle"), "t.bin"));
    // The download is well under way when the cancel arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    downloads.Cancel();
    // Six hundred seconds of trickle; the cancel ends it at once.
    bool ended = downloads.WaitForEnd(5000);
    // The trickle is stopped only after the wait, so the wait measures the cancel alone.
    trickle.Stop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "t.bin"));
    for (const auto& c : rec.Calls())
        EXPECT_LT(c.percent, 100);
}

// Program end: the reader thread is cancelled and joined, so nothing of the
// download runs on once StopDownloads returns.
TEST_F(HttpClientTest, StopDownloadsEndsAndJoinsATricklingDownload)
{
    test::TrickleFile trickle(server, "/trickle", 600);
    // Counts progress calls made after Stop has returned; any call counted here means the thread
    // was not fully ended.
    std::atomic<int> callsAfterStop{0};
    std::atomic<bool> stopped{false};
    ASSERT_TRUE(client.DownloadToFile(
        [&](std::int64_t, std::int64_t, int, int) {
            if (stopped)
                ++callsAfterStop;
        },
        server.Url("/trickle"), "t.bin"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // Stop must cancel the transfer and join the reader thread before it returns.
    downloads.Stop();
    // Set only after Stop returns, so any callback that arrives later is counted.
    stopped = true;
    trickle.Stop();
    EXPECT_FALSE(downloads.Running());
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "t.bin"));
    // Gives any stray thread time to report before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(callsAfterStop.load(), 0);
    // Later downloads still start.
    server.Server().Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("abc", "application/octet-stream");
    });
    // A download started after Stop still runs to completion.
    ASSERT_TRUE(client.DownloadToFile({}, server.Url("/small"), "s.bin"));
    ASSERT_TRUE(downloads.WaitForEnd(5000));
    // Stops the slot again, now with nothing running, before the file is checked.
    downloads.Stop();
    EXPECT_TRUE(std::filesystem::exists(home.Dir() / "s.bin"));
}

}  // namespace
}  // namespace vornix
