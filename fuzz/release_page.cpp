// The release page parser and the version comparison. Input: the page; its
// first line also serves as a local version to compare against.
#include <string>

#include "FuzzCheck.h"
#include "update/ReleaseCheck.h"

using namespace vornix;

namespace {

bool Newer(std::string_view local, std::string_view remote)
{
    return CompareVersions(local, remote) == UpdateStatus::NewerFound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string page(fuzz::AsText(data, size));
    std::string_view rest = page;
    const std::string_view firstLine = fuzz::TakeUntil(rest, '\n');

    for (ReleasePageTags tags : {ReleasePageTags::ForWizard(), ReleasePageTags::VersionOnly()}) {
        ReleaseInfo info = ReleaseInfo::Fresh();
        const UpdateStatus status = ParseReleasePage(page, kLocalVersion, info, tags);
        FUZZ_CHECK(status == UpdateStatus::NoPage || status == UpdateStatus::NoVersion ||
                   status == UpdateStatus::UpToDate || status == UpdateStatus::NewerFound);
        FUZZ_CHECK((status == UpdateStatus::NoPage) == page.empty());
        if (status == UpdateStatus::UpToDate || status == UpdateStatus::NewerFound) {
            FUZZ_CHECK(!info.remoteVersion.empty());
            FUZZ_CHECK(info.remoteVersion.size() <= page.size());
            FUZZ_CHECK((status == UpdateStatus::NewerFound) == Newer(kLocalVersion, info.remoteVersion));
        }
        FUZZ_CHECK(info.screenshots.size() <= kMaxScreenshots);
        for (const DownloadMirror& mirror : info.mirrors) {
            const std::string name = SafeFileName(mirror.fileName);
            FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos);
            FUZZ_CHECK(!name.starts_with('.'));
            for (char c : name)
                FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
    }

    // A version is never newer than itself, and of two versions at most one is
    // newer than the other.
    const std::string_view a = firstLine, b = rest.substr(0, rest.find('\n'));
    FUZZ_CHECK(!Newer(a, a));
    FUZZ_CHECK(!(Newer(a, b) && Newer(b, a)));
    return 0;
}
