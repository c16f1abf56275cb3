#pragma once
#include <atomic>
// The release page: the data of the latest release written between bracketed
// tags on one web page, and the check of its version against ours.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Version.h"

namespace vornix {

class HeldFile;

inline constexpr const char* kLocalVersion = kProductVersion;

// How to find each field. An empty end tag means the start tag and the other
// way round; ExtractTagged writes the missing one back.
struct ReleasePageTags {
    std::string versionStart, versionEnd;
    std::string formatStart, formatEnd;
    std::string sizeStart, sizeEnd;
    std::string dateStart, dateEnd;
    std::string contentStart, contentEnd, contentSeparator;
    std::string addressesStart, addressesEnd, addressesSeparator;
    std::string screenshotsStart, screenshotsEnd, screenshotsSeparator;
    std::string notesStart, notesEnd, notesSeparator;

    static ReleasePageTags ForWizard();
    static ReleasePageTags VersionOnly();
};

// A mirror entry is "name;;;address;;;file name;;;checks", where the checks
// are blank-separated items "sha256:<hex digest>" and "ed25519:<base64
// signature of the file's bytes>"; an item without a prefix is a digest.
struct DownloadMirror {
    std::string name;
    std::string address;
    std::string fileName;    // optional
    std::string sha256;      // optional hex digest of the file, as the page gives it
    std::string signature;   // optional base64 Ed25519 signature, as the page gives it

    bool operator==(const DownloadMirror&) const = default;
};

// Splits the checks part of a mirror entry into the mirror's digest and signature.
void ReadMirrorChecks(std::string_view checks, DownloadMirror& mirror);

// Screenshots read from a page; more addresses are ignored.
inline constexpr std::size_t kMaxScreenshots = 20;

struct ReleaseInfo {
    std::string remoteVersion;
    std::string localVersion;
    std::string format;
    std::string size;
    std::string date;
    std::string content;    // separators replaced by "\r\n"
    std::vector<DownloadMirror> mirrors;
    std::vector<std::string> screenshots;
    std::string notes;      // separators replaced by "\r\n"

    // All texts empty, one empty mirror and one empty screenshot address.
    static ReleaseInfo Fresh();
};

enum class UpdateStatus {
    NoPage = 0,
    NoVersion = 1,
    UpToDate = 2,
    NewerFound = 3,
    DownloadFailed = 4,
    DownloadStarted = 5,
    DownloadBusy = 6,        // refused: another download is still running
    NoReleasePage = 7,       // the address is a placeholder: nothing was asked
};

// What a downloaded file proved about itself; only Signed may be run.
enum class DownloadTrust {
    Signed,          // a trusted key's signature verifies (and any digest matches)
    HashOnly,        // no signature, the digest matches
    Unchecked,       // neither signature nor digest given
    HashMismatch,    // the digest does not match (or the file cannot be read)
    BadSignature,    // a signature is given but no trusted key verifies it
};

struct UpdateContext {
    std::string localVersion;
    std::string productName;
    std::string pageAddress;
    ReleaseInfo info;
    ReleasePageTags tags;
};

// The text between the first start tag and the next end tag after it,
// letter case ignored; empty when either is missing.
std::string ExtractTagged(std::string_view page, std::string& startTag, std::string& endTag);

// Pieces between the separators; empty pieces count except a last one; an
// empty text has no pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// Full-width forms of ASCII characters (and the ideographic space) as ASCII.
std::string FoldFullWidth(std::string_view text);

// A version part as a number: its leading decimal number, else 0.
double VersionPartValue(std::string_view part);

// NewerFound when remote is newer than local, else UpToDate.
UpdateStatus CompareVersions(std::string_view localVersion, std::string_view remoteVersion);

// Reads the fields of a page already fetched (steps after the fetch).
UpdateStatus ParseReleasePage(const std::string& page, const std::string& localVersion,
                              ReleaseInfo& info, ReleasePageTags& tags);

// True when the address's host is a name kept for examples (example.com,
// .net, .org and their subdomains, the .example and .invalid domains): a
// build whose publisher has not put in a real release page yet.
bool IsPlaceholderAddress(std::string_view address);

// Fetches the page and parses it. Blocks for the whole fetch: worker threads
// only. A set cancel flag ends the fetch soon, as a page that could not be read.
UpdateStatus CheckRelease(const std::string& localVersion, const std::string& pageAddress,
                          ReleaseInfo& info, ReleasePageTags& tags,
                          const std::atomic<bool>* cancel = nullptr);

// A name from the page reduced to a plain file name: no folders, no hidden
// name (leading "."), no separators, no non-printing characters (controls,
// format characters such as direction marks, unassigned or private code
// points, line and paragraph separators), no invalid UTF-8. May come out empty.
std::string SafeFileName(std::string_view name);

// The name a mirror's download is saved under in the program's directory:
// the mirror's name made safe, else product, version and format; never the
// name of one of the program's own files.
std::string DownloadFileName(const UpdateContext& context, const DownloadMirror& mirror);

// What a release's signature vouches for besides its bytes: the file name
// and version the release page lists, so a file signed for another name or
// an older version cannot pass as this one.
struct ReleaseIdentity {
    std::string name;
    std::string version;
};

// The text a release's Ed25519 signature is made over:
// "vornix-release-v1\n<name>\n<version>\n<sha256 hex>\n". Empty when the name
// or version is empty or holds a control character (a line break would let
// one field pass for another).
std::string SignedReleaseText(const ReleaseIdentity& identity, std::string_view sha256Hex);

// The identity a mirror's download must be signed for: the name it is saved
// under and the page's version.
ReleaseIdentity IdentityFor(const UpdateContext& context, const DownloadMirror& mirror);

// Checks the file against the mirror's digest and its signature (with each of
// the trusted raw public keys) for that identity. Reads the whole file:
// worker threads only.
DownloadTrust CheckDownload(const std::string& filePath, const DownloadMirror& mirror,
                            const ReleaseIdentity& identity, const std::vector<std::string>& trustedKeys);
// The same for bytes already held and hashed.
DownloadTrust CheckDownload(const HeldFile& file, const DownloadMirror& mirror, const ReleaseIdentity& identity,
                            const std::vector<std::string>& trustedKeys);

}  // namespace vornix
