/*
 * Reads a release page whose fields sit between text tags into a ReleaseInfo, and compares its
 * dotted version with the local one. CheckRelease fetches the page with HttpClient, and
 * ParseReleasePage pulls each field out with ExtractTagged, splits lists with SplitText and
 * finally calls CompareVersions. For a downloaded file, DownloadFileName picks a name that cannot
 * overwrite the program's own files. CheckDownload then accepts the file by its SHA-256 digest and
 * by an Ed25519 signature over SignedReleaseText, which covers that name, the version and the
 * digest.
 */
#include "update/ReleaseCheck.h"

#include <unicode/uchar.h>

#include <cmath>

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/Base64.h"
#include "platform/Ed25519.h"
#include "platform/HeldFile.h"
#include "platform/TextCodec.h"
#include "tasks/NumberText.h"
#include "update/HttpClient.h"

namespace vornix {
namespace {

// Version parts are compared as numbers; a difference within this margin counts as equal.
constexpr double kVersionEpsilon = 0.0000001;

// The search resumes after the inserted text, so a replacement that contains from cannot loop
// forever. An empty from returns the text unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// A field is read only when it has a start or an end tag, so VersionOnly reads just the version.
bool Looked(const std::string& start, const std::string& end)
{
    return !start.empty() || !end.empty();
}

std::string TrimBlanks(std::string_view s)
{
    return std::string(TrimAscii(s));
}

}  // namespace

// End tags stay empty, so each field lies between two copies of its start tag. Content, addresses,
// screenshots and notes all share one separator tag.
ReleasePageTags ReleasePageTags::ForWizard()
{
    ReleasePageTags t;
    t.versionStart = "[版本]";
    t.formatStart = "[格式]";
    t.sizeStart = "[大小]";
    t.dateStart = "[日期]";
    t.contentStart = "[内容]";
    t.contentSeparator = "[分隔]";
    t.addressesStart = "[地址]";
    t.addressesSeparator = "[分隔]";
    t.screenshotsStart = "[截图]";
    t.screenshotsSeparator = "[分隔]";
    t.notesStart = "[备注]";
    t.notesSeparator = "[分隔]";
    return t;
}

ReleasePageTags ReleasePageTags::VersionOnly()
{
    ReleasePageTags t;
    t.versionStart = "[版本]";
    return t;
}

// One empty mirror and one empty screenshot, so index 0 exists before any page has been read.
// ParseReleasePage clears both lists.
ReleaseInfo ReleaseInfo::Fresh()
{
    ReleaseInfo info;
    info.mirrors.emplace_back();
    info.screenshots.emplace_back();
    return info;
}

// The tags are completed in place: a missing end tag becomes the start tag. Page "x[v]1.2[v]y"
// with start "[v]" and no end gives "1.2". Either tag not found gives an empty string, the same as
// an empty field.
std::string ExtractTagged(std::string_view page, std::string& startTag, std::string& endTag)
{
    if (startTag.empty())
        startTag = endTag;
    if (endTag.empty())
        endTag = startTag;
    std::size_t p1 = FindNoCase(page, startTag);
    if (p1 == std::string_view::npos)
        return {};
    std::size_t from = p1 + startTag.size();
    std::size_t p2 = FindNoCase(page, endTag, from);
    if (p2 == std::string_view::npos)
        return {};
    return std::string(page.substr(from, p2 - from));
}

// Empty text gives no pieces, and an empty separator gives the text whole. A trailing separator
// adds no empty piece, but inner ones do: "a;;b;" split on ";" gives "a", "", "b".
std::vector<std::string> SplitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    if (separator.empty())
        return {std::string(text)};
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
            break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

// Full-width forms U+FF01 to U+FF5E map to ASCII by subtracting 0xFEE0, and the ideographic space
// U+3000 becomes a space, so "１．２" becomes "1.2". Every other character is copied as its original
// bytes.
std::string FoldFullWidth(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t n = DecodeUtf8(text, i, c);
        if (c >= 0xFF01 && c <= 0xFF5E)
            out += static_cast<char>(c - 0xFEE0);
        else if (c == 0x3000)
            out += ' ';
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

double VersionPartValue(std::string_view part)
{
    return ReadNumber(FoldFullWidth(part));
}

// The shorter version is padded with empty parts, and the first part that differs decides. A
// higher remote part gives NewerFound; a lower one ends at UpToDate, so there is no "older"
// result. Parts compare as numbers, so remote "1.10" is newer than local "1.9".
UpdateStatus CompareVersions(std::string_view localVersion, std::string_view remoteVersion)
{
    auto local = SplitText(FoldFullWidth(localVersion), ".");
    auto remote = SplitText(FoldFullWidth(remoteVersion), ".");
    std::size_t n = std::max(local.size(), remote.size());
    local.resize(n);
    remote.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double d = VersionPartValue(remote[i]) - VersionPartValue(local[i]);
        if (d > kVersionEpsilon)
            return UpdateStatus::NewerFound;
        if (std::fabs(d) > kVersionEpsilon)
            return UpdateStatus::UpToDate;
    }
    return UpdateStatus::UpToDate;
}

UpdateStatus ParseReleasePage(const std::string& page, const std::string& localVersion,
                              ReleaseInfo& info, ReleasePageTags& tags)
{
    // The lists are cleared even for an empty page, so a failed check leaves no mirrors or
    // screenshots from before.
    info.mirrors.clear();
    info.screenshots.clear();
    if (page.empty())
        return UpdateStatus::NoPage;
    info.localVersion = localVersion;
    info.remoteVersion = ExtractTagged(page, tags.versionStart, tags.versionEnd);
    if (info.remoteVersion.empty())
        return UpdateStatus::NoVersion;

    if (Looked(tags.formatStart, tags.formatEnd))
        info.format = ExtractTagged(page, tags.formatStart, tags.formatEnd);
    if (Looked(tags.sizeStart, tags.sizeEnd))
        info.size = ExtractTagged(page, tags.sizeStart, tags.sizeEnd);
    if (Looked(tags.dateStart, tags.dateEnd))
        info.date = ExtractTagged(page, tags.dateStart, tags.dateEnd);
    if (Looked(tags.contentStart, tags.contentEnd))
        info.content = ExtractTagged(page, tags.contentStart, tags.contentEnd);
    if (!tags.contentSeparator.empty() && !info.content.empty())
        info.content = ReplaceAll(info.content, tags.contentSeparator, "\r\n");

    // Every entry becomes a mirror, even an empty one. It is split on ";;;" and resized to four
    // parts, so missing parts are empty and parts past the fourth are dropped. The first three
    // fill the mirror, and the fourth carries its checks.
    if (Looked(tags.addressesStart, tags.addressesEnd)) {
        std::string raw = ExtractTagged(page, tags.addressesStart, tags.addressesEnd);
        std::vector<std::string> entries;
        if (!tags.addressesSeparator.empty() && !raw.empty())
            entries = SplitText(raw, tags.addressesSeparator);
        else
            entries.push_back(raw);
        for (const auto& entry : entries) {
            auto parts = SplitText(entry, ";;;");
            parts.resize(4);
            DownloadMirror mirror{parts[0], parts[1], parts[2], {}, {}};
            ReadMirrorChecks(parts[3], mirror);
            info.mirrors.push_back(std::move(mirror));
        }
    }

    // An empty field leaves the list empty, and the list is cut to kMaxScreenshots.
    if (Looked(tags.screenshotsStart, tags.screenshotsEnd)) {
        std::string raw = ExtractTagged(page, tags.screenshotsStart, tags.screenshotsEnd);
        if (!raw.empty()) {
            if (!tags.screenshotsSeparator.empty())
                info.screenshots = SplitText(raw, tags.screenshotsSeparator);
            else
                info.screenshots = {raw};
            if (info.screenshots.size() > kMaxScreenshots)
                info.screenshots.resize(kMaxScreenshots);
        }
    }

    if (Looked(tags.notesStart, tags.notesEnd)) {
        info.notes = ExtractTagged(page, tags.notesStart, tags.notesEnd);
        if (!tags.notesSeparator.empty() && !info.notes.empty())
            info.notes = ReplaceAll(info.notes, tags.notesSeparator, "\r\n");
    }
    return CompareVersions(info.localVersion, info.remoteVersion);
}

// The host is compared after one trailing dot is removed. "a.example.com." matches example.com,
// but "notexample.com" does not, because the character before the domain must be a dot. A refused
// address has an empty host and returns false.
bool IsPlaceholderAddress(std::string_view address)
{
    std::string host = HttpClient::HostOf(address);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    auto under = [&host](std::string_view domain) {
        return host == domain ||
               (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
    };
    for (std::string_view domain : {"example.com", "example.net", "example.org", "example", "invalid"})
        if (under(domain))
            return true;
    return false;
}

UpdateStatus CheckRelease(const std::string& localVersion, const std::string& pageAddress,
                          ReleaseInfo& info, ReleasePageTags& tags, const std::atomic<bool>* cancel)
{
    info.mirrors.clear();
    info.screenshots.clear();
    // A placeholder never resolves: asking would only log a failure at every start.
    if (IsPlaceholderAddress(pageAddress))
        return UpdateStatus::NoReleasePage;
    // A new client per check, so its cancel flag and time limits apply to this page only.
    HttpClient client;
    client.SetCancel(cancel);
    std::string page = client.GetPageText(pageAddress);
    return ParseReleasePage(page, localVersion, info, tags);
}

// Items are separated by blanks, tabs or line breaks. The first "ed25519:" item gives the
// signature and the first other item gives the digest, with or without "sha256:"; later items are
// ignored. "sha256:ab ed25519:cd" gives digest "ab" and signature "cd".
void ReadMirrorChecks(std::string_view checks, DownloadMirror& mirror)
{
    std::size_t i = 0;
    while (i < checks.size()) {
        if (checks[i] == ' ' || checks[i] == '\t' || checks[i] == '\r' || checks[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t end = checks.find_first_of(" \t\r\n", i);
        std::string_view item = checks.substr(i, end == std::string_view::npos ? end : end - i);
        i = end == std::string_view::npos ? checks.size() : end;
        if (StartsWithNoCase(item, "ed25519:")) {
            if (mirror.signature.empty())
                mirror.signature = item.substr(8);
        } else if (mirror.sha256.empty()) {
            // A bare value is the digest pages carried before signatures.
            mirror.sha256 = StartsWithNoCase(item, "sha256:") ? item.substr(7) : item;
        }
    }
}

namespace {

// Uses ICU's printability test, and also rejects line and paragraph separators, which would break
// a name across lines.
bool Printable(char32_t c)
{
    auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return u_isprint(static_cast<UChar32>(c)) && category != U_LINE_SEPARATOR &&
           category != U_PARAGRAPH_SEPARATOR;
}

}  // namespace

// Keeps only the part after the last '/' or '\'. Invalid UTF-8, recognised as U+FFFD decoded from
// bytes other than its own encoding, is dropped along with unprintable characters.
// "..\\a/b\x01c.zip" gives "bc.zip".
std::string SafeFileName(std::string_view name)
{
    std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos)
        name = name.substr(cut + 1);
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c;
        std::size_t n = DecodeUtf8(name, i, c);
        bool invalid = c == 0xFFFD && name.substr(i, n) != "\xEF\xBF\xBD";
        if (!invalid && Printable(c))
            out.append(name.substr(i, n));
        i += n;
    }
    // Hidden names, "." and ".." among them, are no names for a download.
    if (!out.empty() && out.front() == '.')
        out.clear();
    return out;
}

namespace {

// The program's own files beside it; a download must never replace them.
bool IsProgramFile(const std::string& name)
{
    // Compared without regard to letter case with the file names of the database, settings, cookie
    // file and executable.
    for (const auto& own : {TaskDatabasePath(), SettingsFilePath(), HttpClient::CookieFilePath(), ExecutablePath()}) {
        if (EqualsNoCase(name, own.filename().string()))
            return true;
    }
    // The single-copy lock (and the lock's own helper files), the hand-over
    // socket and the marker that makes the folder the data folder.
    const std::string product = kProductName;
    // These are prefix matches, so any name that begins with the lock or socket name is refused as
    // well.
    for (const std::string& own : {product + ".lock", product + ".socket"})
        if (StartsWithNoCase(name, own))
            return true;
    if (EqualsNoCase(name, kPortableMarker))
        return true;
    // The database's journal and write-ahead files and its backups
    // ("Vornix时间.edb.<time>.bak").
    std::string database = TaskDatabasePath().filename().string();
    // Any name that starts with the database's file name followed by '-' or '.' is refused.
    return name.rfind(database + "-", 0) == 0 || name.rfind(database + ".", 0) == 0;
}

std::string Trimmed(std::string_view s)
{
    return TrimBlanks(s);
}

}  // namespace

// Tries the mirror's own name, then product name, version and format: "P", "2.1" and "zip" give "P
// 2.1.zip". When both are empty or refused, the product name plus ".download" is used.
std::string DownloadFileName(const UpdateContext& context, const DownloadMirror& mirror)
{
    for (const std::string& candidate :
         {mirror.fileName, context.productName + " " + context.info.remoteVersion + "." + context.info.format}) {
        std::string name = SafeFileName(candidate);
        if (!name.empty() && !IsProgramFile(name))
            return name;
    }
    return std::string(kProductName) + ".download";
}

namespace {

// A line break or other control character would let one field pass for
// another in the signed text.
bool SignableField(std::string_view field)
{
    // Bytes below 0x20 and DEL are refused; bytes from 0x80 up are allowed, so UTF-8 names pass.
    if (field.empty())
        return false;
    for (unsigned char c : field)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

}  // namespace

std::string SignedReleaseText(const ReleaseIdentity& identity, std::string_view sha256Hex)
{
    if (!SignableField(identity.name) || !SignableField(identity.version))
        return {};
    // The text has four lines, each ending in LF: a fixed header, the name, the version and the
    // digest as given. Unsignable fields give an empty text.
    return "vornix-release-v1\n" + identity.name + "\n" + identity.version + "\n" + std::string(sha256Hex) + "\n";
}

ReleaseIdentity IdentityFor(const UpdateContext& context, const DownloadMirror& mirror)
{
    return {DownloadFileName(context, mirror), context.info.remoteVersion};
}

// The expected digest is trimmed and lower-cased before it is compared. Without a signature the
// result is HashOnly or Unchecked. A signature is checked against the digest of the bytes held,
// even when the page gave no digest. Any one trusted key is enough; an empty key list gives
// BadSignature.
DownloadTrust CheckDownload(const HeldFile& file, const DownloadMirror& mirror, const ReleaseIdentity& identity,
                            const std::vector<std::string>& trustedKeys)
{
    const std::string want = LowerAscii(Trimmed(mirror.sha256));
    const bool hashGiven = !want.empty();
    if (hashGiven && want != file.Sha256Hex())
        return DownloadTrust::HashMismatch;
    if (Trimmed(mirror.signature).empty())
        return hashGiven ? DownloadTrust::HashOnly : DownloadTrust::Unchecked;
    // The signature is over the name, the version and the digest of the
    // bytes held, so what was checked is what may later run.
    const std::string text = SignedReleaseText(identity, file.Sha256Hex());
    // A signature that fails to decode, or that is not exactly the Ed25519 size, ends in
    // BadSignature.
    auto signature = Base64Decode(mirror.signature);
    if (!text.empty() && signature && signature->size() == Ed25519::kSignatureBytes) {
        for (const auto& key : trustedKeys)
            if (Ed25519::Verify(key, *signature, text))
                return DownloadTrust::Signed;
    }
    return DownloadTrust::BadSignature;
}

DownloadTrust CheckDownload(const std::string& filePath, const DownloadMirror& mirror,
                            const ReleaseIdentity& identity, const std::vector<std::string>& trustedKeys)
{
    // A file that cannot be opened is reported as HashMismatch.
    const auto held = HeldFile::Open(filePath);
    if (!held)
        return DownloadTrust::HashMismatch;   // unreadable: nothing it could prove
    return CheckDownload(*held, mirror, identity, trustedKeys);
}

}  // namespace vornix
