#pragma once
// The release page: the data of the latest release written between bracketed
// tags on one web page, and the check of its version against ours.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Version.h"

namespace vornix {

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

struct DownloadMirror {
    std::string name;
    std::string address;
    std::string fileName;   // optional
    std::string sha256;     // optional hex digest of the file; needed to run it

    bool operator==(const DownloadMirror&) const = default;
};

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

// Fetches the page and parses it. Blocks for the whole fetch: worker threads only.
UpdateStatus CheckRelease(const std::string& localVersion, const std::string& pageAddress,
                          ReleaseInfo& info, ReleasePageTags& tags);

// A name from the page reduced to a plain file name: no folders, no "." or
// "..", no separators or control characters. May come out empty.
std::string SafeFileName(std::string_view name);

// The name a mirror's download is saved under in the program's directory:
// the mirror's name made safe, else product, version and format; never the
// name of one of the program's own files.
std::string DownloadFileName(const UpdateContext& context, const DownloadMirror& mirror);

// True when the mirror announces a digest and the file's bytes match it.
bool DownloadVerified(const std::string& filePath, const DownloadMirror& mirror);

}  // namespace vornix
