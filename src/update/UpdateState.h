#pragma once
// What a wizard run keeps between its pages, and where the release page and
// the keys come from. The records are touched on the GUI thread only: workers
// get copies and hand their results back to it.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HeldFile.h"

#include "update/ReleaseCheck.h"

namespace vornix {

// The check's verdict on a download and, for a signed one, its bytes held
// open as they were checked. Settled by the download's reader thread before
// its last progress report; read on the GUI thread after it.
class DownloadVerdict {
public:
    void Settle(DownloadTrust trust, std::shared_ptr<const HeldFile> held)
    {
        std::lock_guard lock(mutex_);
        trust_ = static_cast<int>(trust);
        held_ = std::move(held);
    }
    // -1 until settled.
    int Trust() const
    {
        std::lock_guard lock(mutex_);
        return trust_;
    }
    std::shared_ptr<const HeldFile> Held() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    mutable std::mutex mutex_;
    int trust_ = -1;
    std::shared_ptr<const HeldFile> held_;
};

struct WizardState {
    UpdateStatus status = UpdateStatus::NoPage;
    std::vector<std::string> screenshotPictures;   // picture bytes, in page order
    int currentScreenshot = 0;                     // 1-based; 0 when none
    std::string savedFilePath;                     // empty when no download
    DownloadMirror downloadMirror;                 // the channel of that download
    bool runAllowed = false;                       // the saved file's signature verified
    // The verdict on the running download.
    std::shared_ptr<DownloadVerdict> downloadTrust;
    // The saved file's bytes as they were checked, when they may run: 运行
    // starts these, never whatever is under the saved name by then.
    std::shared_ptr<const HeldFile> heldFile;
};

// Added to the name of a downloaded file that failed its check: it never
// takes a release's name.
inline constexpr const char* kUnverifiedSuffix = ".未验证";

// The release page: ours, unless the settings file names another in
// section "更新", key "地址", or else the environment variable
// VORNIX_RELEASE_PAGE does (tests keep the program away from the real page).
std::string ReleasePageAddress();
inline constexpr const char* kBuiltInReleasePage = "https://vornix.example.com/release/latest.html";

// The public key (base64 of its 32 raw bytes) whose signature lets a
// downloaded release run; the settings file may add one more in section
// "更新", key "公钥".
inline constexpr const char* kBuiltInPublicKey = "tjA/JHL/oZ1yQ+Lm/hXUU3hEMstNRghRwWcM7iAlwB8=";

// Raw public keys that may sign a release: the built-in one and the settings file's.
std::vector<std::string> TrustedPublicKeys();

// The quiet check after start-up, unless the settings file says "自动检查=假" in "更新".
bool QuietCheckEnabled();

}  // namespace vornix
