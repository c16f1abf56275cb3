/*
 * Talks CalDAV to one calendar collection over HTTP. Send is the single path for every request: it
 * checks the address again, sets size, time and credential limits, turns any failure into a reason
 * text and keeps only a usable ETag. PROPFIND and REPORT answers go through Listing, which keeps
 * only entries for items directly under the collection path. Probe reads the first response of a
 * Depth 0 PROPFIND. Item reads, writes and removals join hrefs to the origin that the constructor
 * took from the account URL.
 */
#include "sync/DavClient.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "platform/AsciiText.h"
#include "platform/CurlHttp.h"
#include "platform/Version.h"

namespace vornix {

namespace {

constexpr char kNoConnection[] = "无法连接服务器";
constexpr char kNoAnswerInTime[] = "服务器没有及时回答";
constexpr char kTooLarge[] = "服务器的回答太大";
constexpr char kBroken[] = "服务器的回答不完整";
constexpr char kUnreadable[] = "服务器的回答无法读取";
constexpr char kTooMany[] = "日历的条目太多";

// Strips a namespace prefix, so "d:href" and "D:href" both give "href", whatever prefix the server
// chose for the DAV namespace.
std::string_view LocalName(const char* name)
{
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// First child with that local name, or pugixml's null node when there is none; its text then reads
// as empty.
pugi::xml_node Child(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node c : node.children())
        if (LocalName(c.name()) == local)
            return c;
    return {};
}

// The cast keeps bytes above 0x7f from reaching isspace as negative values.
std::string Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// Escapes text for element content, as used for the display name and the sync token.
std::string XmlEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// "HTTP/1.1 200 OK" → 200.
long StatusOfLine(std::string_view line)
{
    // Needs three characters after the first space, all digits; "HTTP/1.1 20" or a line without a
    // space gives 0, which matches no 2xx or 404 test.
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos || sp + 4 > line.size())
        return 0;
    long v = 0;
    for (char c : line.substr(sp + 1, 3)) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Scans the raw header block line by line for the first "name:" at a line start, ignoring case;
// Trimmed also drops the trailing carriage return. Empty when absent.
std::string HeaderValue(const std::string& raw, std::string_view name)
{
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string_view line(raw.data() + start, end - start);
        if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name))
            return Trimmed(line.substr(name.size() + 1));
        start = end + 1;
    }
    return {};
}

// An ETag goes back in an If-Match line: printable ASCII only, of a sane length.
bool SafeEtag(std::string_view etag)
{
    // A CR or LF here would end the header line it is placed in, so every control and non-ASCII
    // byte is refused.
    if (etag.empty() || etag.size() > 256)
        return false;
    for (char c : etag) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

// Characters an href may hold to become part of an address as it is.
bool SafeHref(std::string_view href)
{
    // Only a rooted path is accepted, so joining it to the origin cannot name another host;
    // "/cal/../x" and "/cal/./x" are refused.
    if (href.empty() || href.size() > 2048 || href.front() != '/')
        return false;
    for (char c : href) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}' || c == '#')
            return false;
    }
    return href.find("/../") == std::string_view::npos && href.find("/./") == std::string_view::npos;
}

// ok stays false until every check in ParseUrl passes; origin is the scheme plus the authority as
// written.
struct ParsedUrl {
    bool ok = false;
    bool https = false;
    std::string origin;
    std::string host;  // without the port
    std::string path;
};

ParsedUrl ParseUrl(std::string_view url)
{
    ParsedUrl p;
    std::size_t rest = 0;
    // The scheme match ignores case; `rest` is where the authority starts.
    if (StartsWithNoCase(url, "https://")) {
        p.https = true;
        rest = 8;
    } else if (StartsWithNoCase(url, "http://")) {
        rest = 7;
    } else {
        return p;
    }
    const std::size_t slash = url.find('/', rest);
    const std::string_view authority = url.substr(rest, slash == std::string_view::npos ? url.size() - rest : slash - rest);
    // User info, a query or fragment right after the host, a space or a backslash make the address
    // invalid.
    if (authority.empty() || authority.find_first_of("@?# \\") != std::string_view::npos)
        return p;
    p.origin = std::string(url.substr(0, rest)) + std::string(authority);
    // A bracketed IPv6 host keeps its brackets, so "[::1]:8080" gives host "[::1]", which Loopback
    // recognises.
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return p;
        p.host = std::string(authority.substr(0, close + 1));
    } else {
        // "host:8443" gives "host"; without a colon the whole authority is the host.
        p.host = std::string(authority.substr(0, authority.find(':')));
    }
    p.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (p.path.find_first_of("?#") != std::string::npos || !SafeHref(p.path))
        return p;
    // The collection path always ends in '/', so HrefFor can append a name directly.
    if (p.path.back() != '/')
        p.path += '/';
    p.ok = true;
    return p;
}

bool Loopback(const std::string& host)
{
    std::string h = host;
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    if (h == "localhost" || h == "[::1]")
        return true;
    // 127.0.0.0/8 written as four numbers.
    if (h.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (char c : h) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

}  // namespace

// SyncEngine tells a missing or refused collection apart by comparing reasons with these texts,
// and 410 shares 404's text. A 3xx can arrive here because Send never follows redirects.
std::string DavStatusReason(long status)
{
    if (status == 401)
        return "用户名或密码不对";
    if (status == 403)
        return "服务器拒绝了请求";
    if (status == 404 || status == 410)
        return "日历不存在";
    if (status == 412)
        return "服务器上的条目已被改动";
    if (status / 100 == 3)
        return "服务器把请求转到了别处";
    if (status / 100 == 5)
        return "服务器出错（HTTP " + std::to_string(status) + "）";
    return "服务器拒绝了请求（HTTP " + std::to_string(status) + "）";
}

// The stored URL is rewritten as origin plus the slash-ended path. When it does not parse, origin_
// stays empty and Send refuses every request.
DavClient::DavClient(DavAccount account, const std::atomic<bool>* cancel)
    : account_(std::move(account)), cancel_(cancel)
{
    const ParsedUrl p = ParseUrl(account_.url);
    if (p.ok) {
        origin_ = p.origin;
        path_ = p.path;
        account_.url = origin_ + path_;
    }
}

bool DavClient::AddressAllowed(std::string_view url, std::string* why)
{
    const ParsedUrl p = ParseUrl(url);
    if (!p.ok) {
        if (why)
            *why = "日历地址无效";
        return false;
    }
    if (!p.https && !Loopback(p.host)) {
        if (why)
            *why = "不加密的 http 只能用于本机地址";
        return false;
    }
    return true;
}

// The href is a path such as Listing keeps, and it is joined to the origin as it is.
std::string DavClient::UrlOf(std::string_view href) const
{
    return origin_ + std::string(href);
}

// path_ ends in '/', so "a.ics" under "/dav/cal/" gives "/dav/cal/a.ics".
std::string DavClient::HrefFor(std::string_view name) const
{
    return path_ + std::string(name);
}

DavReply DavClient::Send(const std::string& method, const std::string& url, std::vector<std::string> headers,
                         const std::string& body, std::size_t maxBytes)
{
    DavReply reply;
    std::string why;
    // Every URL is checked again, including those built from hrefs the server sent.
    if (origin_.empty() || !AddressAllowed(url, &why)) {
        reply.reason = why.empty() ? "日历地址无效" : why;
        return reply;
    }
    HttpExchange ex;
    ex.url = url;
    ex.method = method;
    ex.headerLines = std::move(headers);
    ex.body = body;
    ex.userAgent = std::string(kProductName) + "/" + kProductVersion;
    ex.maxBodyBytes = maxBytes;
    ex.maxMilliseconds = kDavTimeLimitMs;
    ex.caFile = account_.caFile;
    ex.cancel = cancel_;
    ex.userName = account_.user;
    ex.password = account_.password;
    // Redirects are not followed; a 3xx comes back as a failure with its own reason text.
    ex.followRedirects = false;
    ex.logArea = LogArea::Sync;
    // Counted before the exchange, so failed attempts count too.
    ++requests_;
    HttpResult r = HttpPerform(ex);
    reply.status = r.status;
    // tooLarge is checked first, then not sent, then incomplete; a timeout turns either of the
    // last two into the no-answer-in-time text. status is set before these returns, so callers
    // still see it.
    if (r.tooLarge) {
        reply.reason = kTooLarge;
        return reply;
    }
    if (!r.sent) {
        reply.reason = r.timedOut ? kNoAnswerInTime : kNoConnection;
        return reply;
    }
    if (!r.complete) {
        reply.reason = r.timedOut ? kNoAnswerInTime : kBroken;
        return reply;
    }
    reply.etag = HeaderValue(r.rawHeaders, "ETag");
    if (!SafeEtag(reply.etag))
        reply.etag.clear();
    reply.body = std::move(r.body);
    // Only 2xx counts as success. The body is kept on failure too, because SyncCollection searches
    // it for the sync-token error.
    reply.ok = r.status / 100 == 2;
    if (!reply.ok)
        reply.reason = DavStatusReason(r.status);
    return reply;
}

DavListing DavClient::Listing(const DavReply& reply, bool allowRemoved)
{
    DavListing out;
    pugi::xml_document doc;
    // No DTD is read and no entity but XML's own five is expanded.
    const auto parsed = doc.load_buffer(reply.body.data(), reply.body.size(),
                                        pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
    const pugi::xml_node root = doc.document_element();
    // A parse failure and any other root element both make the whole answer unreadable.
    if (!parsed || LocalName(root.name()) != "multistatus") {
        out.reason = kUnreadable;
        return out;
    }
    for (pugi::xml_node node : root.children()) {
        const std::string_view name = LocalName(node.name());
        // In a sync-collection answer the new token sits directly under the root.
        if (name == "sync-token") {
            out.syncToken = Trimmed(node.text().get());
            continue;
        }
        if (name != "response")
            continue;
        // Checked before adding, so once kDavMaxEntries entries are kept, one more response
        // refuses the whole listing instead of truncating it.
        if (out.entries.size() >= kDavMaxEntries) {
            out.reason = kTooMany;
            out.entries.clear();
            return out;
        }
        std::string href = Trimmed(Child(node, "href").text().get());
        // An absolute href on this same origin, compared without case, is cut to its path; one on
        // another origin keeps its scheme and fails SafeHref below.
        if (StartsWithNoCase(href, origin_ + "/"))
            href.erase(0, origin_.size());
        // Only items of this collection; the collection itself is no item.
        if (!SafeHref(href) || href.size() <= path_.size() || href.compare(0, path_.size(), path_) != 0 ||
            href.back() == '/')
            continue;
        DavEntry entry;
        entry.href = href;
        const pugi::xml_node status = Child(node, "status");
        // A response-level 404 is how sync-collection reports a removed member. It carries no
        // etag, so it is kept before the etag check.
        if (status && StatusOfLine(status.text().get()) == 404) {
            if (!allowRemoved)
                continue;
            entry.removed = true;
            out.entries.push_back(std::move(entry));
            continue;
        }
        bool collection = false;
        // Only propstats with a 2xx status count; when several carry getetag, the last one wins.
        for (pugi::xml_node propstat : node.children()) {
            if (LocalName(propstat.name()) != "propstat" ||
                StatusOfLine(Child(propstat, "status").text().get()) / 100 != 2)
                continue;
            const pugi::xml_node prop = Child(propstat, "prop");
            if (const pugi::xml_node etag = Child(prop, "getetag"))
                entry.etag = Trimmed(etag.text().get());
            if (const pugi::xml_node type = Child(prop, "resourcetype"))
                collection = collection || Child(type, "collection");
        }
        // Sub-collections and items without a usable ETag are dropped, because later If-Match
        // writes need that ETag.
        if (collection || !SafeEtag(entry.etag))
            continue;
        out.entries.push_back(std::move(entry));
    }
    out.ok = true;
    return out;
}

// A 404 is a success with found false, which SyncEngine::Run answers with MKCALENDAR.
DavCollection DavClient::Probe()
{
    DavCollection out;
    const DavReply reply = Send("PROPFIND", account_.url,
                                {"Depth: 0", "Content-Type: application/xml; charset=utf-8"},
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:displayname/>"
                                "<d:sync-token/></d:prop></d:propfind>",
                                kDavMaxItemBytes);
    if (reply.status == 404) {
        out.ok = true;
        return out;
    }
    if (!reply.ok) {
        out.reason = reply.reason;
        return out;
    }
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(reply.body.data(), reply.body.size(),
                                        pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
    const pugi::xml_node root = doc.document_element();
    if (!parsed || LocalName(root.name()) != "multistatus") {
        out.reason = kUnreadable;
        return out;
    }
    // found is set even when no response element follows; calendar then stays false.
    out.ok = true;
    out.found = true;
    for (pugi::xml_node response : root.children()) {
        if (LocalName(response.name()) != "response")
            continue;
        for (pugi::xml_node propstat : response.children()) {
            if (LocalName(propstat.name()) != "propstat" ||
                StatusOfLine(Child(propstat, "status").text().get()) / 100 != 2)
                continue;
            const pugi::xml_node prop = Child(propstat, "prop");
            if (const pugi::xml_node type = Child(prop, "resourcetype"))
                out.calendar = out.calendar || Child(type, "calendar");
            if (const pugi::xml_node name = Child(prop, "displayname"))
                out.displayName = Trimmed(name.text().get());
            if (const pugi::xml_node token = Child(prop, "sync-token"))
                out.syncToken = Trimmed(token.text().get());
        }
        // Only the first response is read; with Depth 0 it describes the collection itself.
        break;
    }
    return out;
}

DavReply DavClient::MakeCalendar(const std::string& displayName)
{
    // Asks for a calendar limited to VEVENT components, with the escaped display name.
    return Send("MKCALENDAR", account_.url, {"Content-Type: application/xml; charset=utf-8"},
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
                "<d:displayname>" + XmlEscaped(displayName) + "</d:displayname>"
                "<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
                "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>",
                kDavMaxItemBytes);
}

DavListing DavClient::ListEtags()
{
    // Depth 1 lists the collection and its direct members; Listing drops the collection's own
    // entry.
    const DavReply reply = Send("PROPFIND", account_.url,
                                {"Depth: 1", "Content-Type: application/xml; charset=utf-8"},
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/>"
                                "</d:prop></d:propfind>",
                                kDavMaxListingBytes);
    if (!reply.ok) {
        DavListing out;
        out.reason = reply.reason;
        return out;
    }
    // allowRemoved is false: a plain listing holds no removal entries, and Run treats anything
    // missing from it as removed.
    DavListing out = Listing(reply, false);
    out.syncToken.clear();  // a listing carries no token; Probe gives it
    return out;
}

DavListing DavClient::SyncCollection(const std::string& token)
{
    // sync-level 1 covers direct members of the collection only.
    const DavReply reply = Send("REPORT", account_.url, {"Content-Type: application/xml; charset=utf-8"},
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" + XmlEscaped(token) +
                                    "</d:sync-token><d:sync-level>1</d:sync-level>"
                                    "<d:prop><d:getetag/></d:prop></d:sync-collection>",
                                kDavMaxListingBytes);
    if (!reply.ok) {
        DavListing out;
        out.reason = reply.reason;
        // The token is too old or unknown: the caller lists everything instead.
        out.tokenExpired = !token.empty() && (reply.status == 403 || reply.status == 409) &&
                           reply.body.find("valid-sync-token") != std::string::npos;
        return out;
    }
    return Listing(reply, true);
}

DavReply DavClient::Get(const std::string& href)
{
    return Send("GET", UrlOf(href), {"Accept: text/calendar"}, {}, kDavMaxItemBytes);
}

DavReply DavClient::Put(const std::string& href, const std::string& ics, const std::string& etag)
{
    // A 412 answer means the condition failed: for a create the item exists already, and for a
    // replace it has another version.
    return Send("PUT", UrlOf(href),
                {"Content-Type: text/calendar; charset=utf-8",
                 etag.empty() ? std::string("If-None-Match: *") : "If-Match: " + etag},
                ics, kDavMaxItemBytes);
}

DavReply DavClient::Delete(const std::string& href, const std::string& etag)
{
    std::vector<std::string> headers;
    // Without an etag the removal is unconditional.
    if (!etag.empty())
        headers.push_back("If-Match: " + etag);
    return Send("DELETE", UrlOf(href), std::move(headers), {}, kDavMaxItemBytes);
}

}  // namespace vornix
