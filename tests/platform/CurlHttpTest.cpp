#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "platform/CurlHttp.h"

namespace vornix {
namespace {

// An https server with a certificate of its own for 127.0.0.1, which the
// client is told to trust, next to a plain http server.
class Redirects : public ::testing::Test {
protected:
    void SetUp() override
    {
        cert = (home.Dir() / "cert.pem").string();
        key = (home.Dir() / "key.pem").string();
        std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                           "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            GTEST_SKIP() << "openssl cannot make a test certificate";
        secure = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        ASSERT_TRUE(secure->is_valid());
        securePort = secure->bind_to_any_port("127.0.0.1");
        secure->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        secure->Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(SecureUrl("/ok"));
        });
        secure->Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain.Url("/plain"));
        });
        plain.Server().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("plain", "text/plain");
        });
        plain.Server().Get("/up", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(SecureUrl("/to-http"));
        });
        listening = std::thread([this] { secure->listen_after_bind(); });
        while (!secure->is_running())
            std::this_thread::yield();
    }
    void TearDown() override
    {
        if (secure)
            secure->stop();
        if (listening.joinable())
            listening.join();
    }
    std::string SecureUrl(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(securePort) + path;
    }

    test::TempHome home;
    test::LocalHttpServer plain;
    std::string cert, key;
    std::unique_ptr<httplib::SSLServer> secure;
    int securePort = 0;
    std::thread listening;
};

struct RedirectCase {
    const char* name;
    bool startSecure;
    const char* path;
    const char* body;          // what arrives in the end
    std::size_t plainHits;     // requests the plain server saw for /plain
};

class RedirectSteps : public Redirects, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectSteps, NeverStepDownFromHttpsToHttp)
{
    const auto& c = GetParam();
    HttpExchange ex;
    ex.url = c.startSecure ? SecureUrl(c.path) : plain.Url(c.path);
    ex.caFile = cert;
    HttpResult result = HttpPerform(ex);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.complete, *c.body != '\0');
    EXPECT_EQ(plain.CountFor("/plain"), c.plainHits);

    // The streamed form, as downloads use it, ends up nowhere else.
    HttpStream stream;
    bool opened = stream.Open(ex);
    EXPECT_EQ(opened && stream.Status() == 200, *c.body != '\0');
    EXPECT_EQ(plain.CountFor("/plain"), c.plainHits * 2);
}

INSTANTIATE_TEST_SUITE_P(Table, RedirectSteps, ::testing::Values(
    RedirectCase{"Direct", true, "/ok", "secure", 0},
    RedirectCase{"HttpsToHttps", true, "/to-https", "secure", 0},
    RedirectCase{"HttpsToHttp", true, "/to-http", "", 0},
    RedirectCase{"HttpToHttpsToHttp", false, "/up", "", 0},
    RedirectCase{"PlainOnly", false, "/plain", "plain", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The calendar sync's requests: any method, with or without a body (the
// WebDAV ones, which the fake server refuses, go to a real server in tests/sync).
struct MethodCase {
    const char* method;
    const char* body;
};

class Methods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(Methods, ReachTheServerAsSentWithTheirBody)
{
    test::LocalHttpServer server;
    const auto answer = [](const httplib::Request&, httplib::Response& res) {
        res.status = 207;
        res.set_content("done", "text/plain");
    };
    server.Server().Put("/cal/", answer).Delete("/cal/", answer).Options("/cal/", answer);
    server.Server().Patch("/cal/", answer).Post("/cal/", answer);
    server.Server().set_error_handler(answer);
    HttpExchange ex;
    ex.url = server.Url("/cal/");
    ex.method = GetParam().method;
    ex.body = GetParam().body;
    ex.headerLines = {"Content-Type: text/calendar"};
    const HttpResult result = HttpPerform(ex);
    EXPECT_EQ(result.status, 207);
    EXPECT_EQ(result.body, "done");
    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, GetParam().method);
    EXPECT_EQ(seen[0].body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Table, Methods, ::testing::Values(
    MethodCase{"PUT", "BEGIN:VCALENDAR"}, MethodCase{"DELETE", ""}, MethodCase{"PATCH", "<x/>"},
    MethodCase{"OPTIONS", ""}, MethodCase{"POST", "a=1"}),
    [](const auto& info) { return std::string(info.param.method) + (*info.param.body ? "WithBody" : ""); });

// A calendar account: its user and password go as Basic authentication, and
// a redirect is handed back instead of followed (the sync decides where it goes).
TEST(CurlHttpAccount, SendsTheUserAndKeepsRedirectsForTheCaller)
{
    test::LocalHttpServer server;
    server.Server().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.Url("/elsewhere"));
    });
    server.Server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("there", "text/plain");
    });
    HttpExchange ex;
    ex.url = server.Url("/moved");
    ex.userName = "alice";
    ex.password = "s3cret:x";
    ex.followRedirects = false;
    const HttpResult result = HttpPerform(ex);
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(server.CountFor("/elsewhere"), 0u);
    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Authorization"), "Basic YWxpY2U6czNjcmV0Ong=");
}

}  // namespace
}  // namespace vornix
