#pragma once
// A CalDAV client for one calendar collection: its properties, the items in
// it (by the collection's sync-token, or by listing every ETag), and each
// item read, written with If-None-Match / If-Match, or removed. Every
// response is bounded in size and time; XML is read without DTDs or
// entities; plain http goes only to this machine.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// Largest multistatus answer, and largest single item, read.
inline constexpr std::size_t kDavMaxListingBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kDavMaxItemBytes = 1024 * 1024;
// Most entries read from one listing; a server that sends more is refused.
inline constexpr std::size_t kDavMaxEntries = 200000;
// Longest one request may take.
inline constexpr std::int64_t kDavTimeLimitMs = 120000;

struct DavAccount {
    std::string url;       // the calendar collection, ending in '/'
    std::string user;      // empty: no authentication
    std::string password;  // never logged
    std::string caFile;    // empty: the system's certificate authorities
};

// The outcome of one request. `reason` is the program's one-line text for a
// failure (shown in the status bar and by --sync), empty on success.
struct DavReply {
    bool ok = false;
    long status = 0;
    std::string etag;
    std::string body;
    std::string reason;
};

struct DavEntry {
    std::string href;  // as the server wrote it: a path on the collection's host
    std::string etag;
    bool removed = false;  // a sync-collection entry for an item gone
};

struct DavListing {
    bool ok = false;
    bool tokenExpired = false;  // the server no longer knows the token: list everything
    std::string syncToken;
    std::vector<DavEntry> entries;
    std::string reason;
};

struct DavCollection {
    bool ok = false;
    bool found = false;     // false: nothing at the address (404)
    bool calendar = false;  // a calendar collection
    std::string displayName;
    std::string syncToken;  // empty: the server has none
    std::string reason;
};

class DavClient {
public:
    explicit DavClient(DavAccount account, const std::atomic<bool>* cancel = nullptr);

    // https anywhere; http only to a loopback address. False with the reason otherwise.
    static bool AddressAllowed(std::string_view url, std::string* why = nullptr);

    const DavAccount& Account() const { return account_; }
    // The full address of an href the collection listed.
    std::string UrlOf(std::string_view href) const;
    // The href of a new item named `name` (safe characters only) in the collection.
    std::string HrefFor(std::string_view name) const;

    DavCollection Probe();
    DavReply MakeCalendar(const std::string& displayName);
    DavListing ListEtags();
    DavListing SyncCollection(const std::string& token);
    DavReply Get(const std::string& href);
    // Empty etag: create only (If-None-Match: *); otherwise replace only that version.
    DavReply Put(const std::string& href, const std::string& ics, const std::string& etag);
    DavReply Delete(const std::string& href, const std::string& etag);

    // Requests sent so far.
    int RequestCount() const { return requests_; }

private:
    DavReply Send(const std::string& method, const std::string& url, std::vector<std::string> headers,
                  const std::string& body, std::size_t maxBytes);
    DavListing Listing(const DavReply& reply, bool allowRemoved);

    DavAccount account_;
    const std::atomic<bool>* cancel_;
    std::string origin_;  // scheme://host[:port]
    std::string path_;    // the collection's path, ending in '/'
    int requests_ = 0;
};

// The reason text of an HTTP status that is not a success.
std::string DavStatusReason(long status);

}  // namespace vornix
