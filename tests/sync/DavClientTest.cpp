/*
 * Tests DavClient at three levels. A table covers which server addresses it accepts. A real
 * Radicale server is used to create a calendar and to write, list, sync and delete items under
 * ETag preconditions. A local HTTP server feeds it broken, hostile, oversized or redirecting
 * answers. Each failure is judged by the fixed reason text returned alongside ok, and the Radicale
 * tests skip when radicale is not installed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "fakes/LocalHttpServer.h"
#include "fakes/ZoneScope.h"
#include "sync/DavClient.h"
#include "sync/RadicaleServer.h"
#include "sync/TaskEvent.h"

namespace vornix {
namespace {

struct Address {
    const char* url;
    bool allowed;
};

class DavAddress : public ::testing::TestWithParam<Address> {};

TEST_P(DavAddress, PlainHttpOnlyToThisMachine)
{
    std::string why;
    EXPECT_EQ(DavClient::AddressAllowed(GetParam().url, &why), GetParam().allowed) << why;
    if (!GetParam().allowed) {
        // Every refused address must come with a reason.
        EXPECT_FALSE(why.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DavAddress, ::testing::Values(
    Address{"https://dav.example.com/cal/", true},
    Address{"https://dav.example.com:8443/remote.php/dav/calendars/u/p/", true},
    Address{"http://127.0.0.1:5232/u/cal/", true},
    Address{"http://127.8.9.1/u/cal/", true},
    Address{"http://localhost:5232/u/cal/", true},
    Address{"http://[::1]:5232/u/cal/", true},
    Address{"http://dav.example.com/cal/", false},
    Address{"http://127.0.0.1.example.com/cal/", false},
    Address{"http://10.0.0.1/cal/", false},
    Address{"https://user:pw@dav.example.com/cal/", false},
    Address{"ftp://127.0.0.1/cal/", false},
    Address{"https://dav.example.com/cal/ x", false},
    Address{"https://dav.example.com/a/../b/", false},
    Address{"", false}));

// One calendar on a real server, written by a client as the sync does.
class DavRadicale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::RadicaleServer::Installed())
            GTEST_SKIP() << "radicale is not installed";
        ASSERT_TRUE(server.Running());
    }

    DavClient Client(const std::string& path = "/alice/cal/")
    {
        return DavClient({server.Url(path), "alice", "pw", ""});
    }

    std::string Event(const std::string& uid, const std::string& popup)
    {
        // A daily 08:30:00 task; only its popup text varies, so each write is distinguishable when
        // read back.
        TimeTask t{true, true, false, "每天 08:30:00", popup, "", "", "", "", ""};
        return *WriteTaskEvent(t, uid, CurrentEventContext());
    }

    // The time zone is pinned, so events written with CurrentEventContext come out the same on
    // every machine.
    test::ZoneScope zone{"Europe/Berlin"};
    test::RadicaleServer server;
};

TEST_F(DavRadicale, MissingCalendarIsMadeAndThenFound)
{
    DavClient client = Client();
    DavCollection before = client.Probe();
    ASSERT_TRUE(before.ok) << before.reason;
    // Probing a missing calendar still succeeds (ok) but reports it not found.
    EXPECT_FALSE(before.found);
    const DavReply made = client.MakeCalendar("Vornix时间");
    ASSERT_TRUE(made.ok) << made.reason;
    const DavCollection after = client.Probe();
    ASSERT_TRUE(after.ok) << after.reason;
    EXPECT_TRUE(after.found);
    EXPECT_TRUE(after.calendar);
    EXPECT_EQ(after.displayName, "Vornix时间");
    // A created calendar has a sync token from the start, which later SyncCollection calls build
    // on.
    EXPECT_FALSE(after.syncToken.empty());
}

TEST_F(DavRadicale, ItemsAreCreatedChangedListedAndRemovedByVersion)
{
    DavClient client = Client();
    ASSERT_TRUE(client.MakeCalendar("cal").ok);
    const std::string token0 = client.Probe().syncToken;
    const std::string href = client.HrefFor("a1.ics");

    // An empty ETag makes the Put a create-only write, which is why the second create gets 412.
    const DavReply created = client.Put(href, Event("a1", "一"), "");
    ASSERT_TRUE(created.ok) << created.reason;
    ASSERT_FALSE(created.etag.empty());
    // A second create of the same item is refused: someone else made it first.
    const DavReply again = client.Put(href, Event("a1", "二"), "");
    EXPECT_EQ(again.status, 412);
    EXPECT_FALSE(again.ok);

    const DavReply got = client.Get(href);
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.etag, created.etag);
    const auto task = ReadTaskEvent(got.body);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->task.popup, "一");

    const DavReply changed = client.Put(href, Event("a1", "三"), created.etag);
    ASSERT_TRUE(changed.ok) << changed.reason;
    // Each successful write yields a new ETag, and only the current one is accepted for a further
    // Put or Delete.
    EXPECT_NE(changed.etag, created.etag);
    // Writing over a version that is no longer there is refused.
    EXPECT_EQ(client.Put(href, Event("a1", "四"), created.etag).status, 412);

    const DavListing all = client.ListEtags();
    ASSERT_TRUE(all.ok) << all.reason;
    ASSERT_EQ(all.entries.size(), 1u);
    EXPECT_EQ(all.entries[0].href, href);
    EXPECT_EQ(all.entries[0].etag, changed.etag);

    // Syncing from the token taken before the first write reports the item once, with its latest
    // ETag. Syncing from the returned token reports nothing until the Delete, after which it
    // reports the href as removed.
    const DavListing sinceStart = client.SyncCollection(token0);
    ASSERT_TRUE(sinceStart.ok) << sinceStart.reason;
    ASSERT_EQ(sinceStart.entries.size(), 1u);
    EXPECT_FALSE(sinceStart.entries[0].removed);
    EXPECT_EQ(sinceStart.entries[0].etag, changed.etag);
    const std::string token1 = sinceStart.syncToken;
    ASSERT_FALSE(token1.empty());
    const DavListing nothing = client.SyncCollection(token1);
    ASSERT_TRUE(nothing.ok);
    EXPECT_TRUE(nothing.entries.empty());

    EXPECT_EQ(client.Delete(href, created.etag).status, 412);
    const DavReply removed = client.Delete(href, changed.etag);
    ASSERT_TRUE(removed.ok) << removed.reason;
    const DavListing gone = client.SyncCollection(token1);
    ASSERT_TRUE(gone.ok);
    ASSERT_EQ(gone.entries.size(), 1u);
    EXPECT_TRUE(gone.entries[0].removed);
    EXPECT_EQ(gone.entries[0].href, href);
}

TEST_F(DavRadicale, UnknownTokenAsksForAFullListing)
{
    DavClient client = Client();
    ASSERT_TRUE(client.MakeCalendar("cal").ok);
    // A token the server does not know gives not-ok with tokenExpired set, rather than an empty
    // change list.
    const DavListing listing = client.SyncCollection("http://radicale.org/ns/sync/0000");
    EXPECT_FALSE(listing.ok);
    EXPECT_TRUE(listing.tokenExpired) << listing.reason;
}

TEST_F(DavRadicale, ServerDownSaysSo)
{
    DavClient client = Client();
    server.Stop();
    const DavCollection probe = client.Probe();
    EXPECT_FALSE(probe.ok);
    EXPECT_EQ(probe.reason, "无法连接服务器");
}

// A server that asks for a password.
struct Login {
    const char* name;
    const char* user;
    const char* password;
    const char* reason;  // empty: let in
};

class DavLogin : public ::testing::TestWithParam<Login> {};

TEST_P(DavLogin, WrongOrMissingPasswordSaysSo)
{
    if (!test::RadicaleServer::Installed())
        GTEST_SKIP() << "radicale is not installed";
    // The server is started with one login line, user alice with the password "right horse", space
    // included.
    test::RadicaleServer server("alice:right horse\n");
    ASSERT_TRUE(server.Running());
    DavClient client({server.Url("/alice/cal/"), GetParam().user, GetParam().password, ""});
    const DavCollection probe = client.Probe();
    EXPECT_EQ(probe.reason, GetParam().reason);
    // ok must hold exactly when the expected reason is empty, which is what testing its first
    // character checks.
    EXPECT_EQ(probe.ok, !*GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Table, DavLogin, ::testing::Values(
    Login{"Right", "alice", "right horse", ""},
    Login{"Wrong", "alice", "wrong horse", "用户名或密码不对"},
    Login{"None", "", "", "用户名或密码不对"}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that answers every WebDAV request with what the test says.
struct Garbage {
    const char* name;
    int status;
    std::string body;
    bool ok;
    const char* reason;
    std::size_t entries;
};

class DavGarbage : public ::testing::TestWithParam<Garbage> {};

const std::string kHead = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
const std::string kTail = "</d:multistatus>";

// Builds one multistatus response entry: the href plus a 200 propstat carrying the given ETag.
std::string Response(const std::string& href, const std::string& etag)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag +
           "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

TEST_P(DavGarbage, RefusesWhatItCannotReadAndKeepsOnlyTheCollectionsItems)
{
    const Garbage& c = GetParam();
    test::LocalHttpServer server;
    // No routes are registered, so every request is answered by this handler with the case's
    // status and body.
    server.Server().set_error_handler([&c](const httplib::Request&, httplib::Response& res) {
        res.status = c.status;
        res.set_content(c.body, "application/xml");
    });
    test::StopServerFirst stopFirst(server);
    DavClient client({server.Url("/u/cal/"), "", "", ""});
    const DavListing listing = client.ListEtags();
    EXPECT_EQ(listing.ok, c.ok) << listing.reason;
    EXPECT_EQ(listing.reason, c.reason);
    EXPECT_EQ(listing.entries.size(), c.entries);
}

// The collection's own href "/u/cal/" is not an item, so Good keeps one entry. In
// OtherCollectionsAndHosts only ok.ics survives: other collections, other hosts, .. paths and
// spaces are dropped. kHead.substr(21) removes the 21-character XML declaration, because that case
// already writes one before its DOCTYPE.
INSTANTIATE_TEST_SUITE_P(Table, DavGarbage, ::testing::Values(
    Garbage{"Good", 207, kHead + Response("/u/cal/a.ics", "\"1\"") + Response("/u/cal/", "\"c\"") + kTail,
            true, "", 1},
    Garbage{"NotXml", 207, "<<<>>>", false, "服务器的回答无法读取", 0},
    Garbage{"HtmlPage", 207, "<html><body>hello</body></html>", false, "服务器的回答无法读取", 0},
    Garbage{"Truncated", 207, kHead + "<d:response><d:href>/u/cal/a.ics", false, "服务器的回答无法读取", 0},
    Garbage{"OtherCollectionsAndHosts", 207,
            kHead + Response("/u/other/a.ics", "\"1\"") + Response("http://evil.example/u/cal/b.ics", "\"2\"") +
                Response("/u/cal/../other/c.ics", "\"3\"") + Response("/u/cal/d e.ics", "\"4\"") +
                Response("/u/cal/ok.ics", "\"5\"") + kTail,
            true, "", 1},
    Garbage{"EntitiesStayUnexpanded", 207,
            "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" + kHead.substr(21) +
                Response("/u/cal/x.ics", "&b;") + kTail,
            true, "", 1},
    // An ETag goes back in a header line: one that would break the line is no ETag.
    Garbage{"EtagWithALineBreak", 207,
            kHead + Response("/u/cal/a.ics", "\"1\"&#13;&#10;X-Evil: 1") + Response("/u/cal/b.ics", "\"2\"") + kTail,
            true, "", 1},
    Garbage{"ServerError", 500, "oops", false, "服务器出错（HTTP 500）", 0},
    Garbage{"Unauthorized", 401, "", false, "用户名或密码不对", 0},
    Garbage{"Vanished", 404, "", false, "日历不存在", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DavGarbageSizes, EndlessListingIsCutOffAtItsLimit)
{
    test::LocalHttpServer server;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    // Answers every request with an endless chunked 207 body of 64 KiB blocks, counting the bytes
    // sent, until stop is set.
    server.Server().set_error_handler([stop, sent](const httplib::Request&, httplib::Response& res) {
        res.status = 207;
        res.set_chunked_content_provider("application/xml", [stop, sent](size_t, httplib::DataSink& sink) {
            // The block is built once, on the first call, and reused for every chunk.
            static const std::string block = [] {
                std::string b;
                while (b.size() < 64 * 1024)
                    b += Response("/u/cal/a.ics", "\"1\"");
                return b;
            }();
            if (*stop)
                return false;
            *sent += block.size();
            return sink.write(block.data(), block.size());
        });
    });
    DavClient client({server.Url("/u/cal/"), "", "", ""});
    const DavListing listing = client.ListEtags();
    *stop = true;
    server.Stop();
    EXPECT_FALSE(listing.ok);
    EXPECT_EQ(listing.reason, "服务器的回答太大");
    // The client must give up once its listing limit is passed; the 16 MiB slack covers data
    // already in flight when it stops reading.
    EXPECT_LT(sent->load(), kDavMaxListingBytes + 16 * 1024 * 1024);
}

TEST(DavGarbageSizes, RedirectElsewhereIsNotFollowed)
{
    test::LocalHttpServer target;
    test::LocalHttpServer server;
    // Redirects the item's request to a second local server on another port.
    server.Server().Get("/u/cal/a.ics", [&target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target.Url("/u/cal/a.ics"));
    });
    DavClient client({server.Url("/u/cal/"), "alice", "secret", ""});
    const DavReply reply = client.Get("/u/cal/a.ics");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.reason, "服务器把请求转到了别处");
    // The target must see no request at all, so alice's credentials never reach it.
    EXPECT_TRUE(target.Seen().empty());
}

}  // namespace
}  // namespace vornix
