#pragma once
// The update subsystem's process-wide records. Touched on the GUI thread
// only: workers get copies and hand their results back to it.
#include <string>
#include <vector>

#include "update/HttpClient.h"
#include "update/ReleaseCheck.h"

namespace vornix {

struct WizardState {
    UpdateStatus status = UpdateStatus::NoPage;
    std::vector<std::string> screenshotPictures;   // picture bytes, in page order
    int currentScreenshot = 0;                     // 1-based; 0 when none
    std::string savedFilePath;                     // empty when no download
    DownloadMirror downloadMirror;                 // the channel of that download
};

UpdateContext& TheUpdateContext();
WizardState& TheWizardState();
// Serves the wizard's downloads.
HttpClient& TheHttpClient();

// The release page: ours, unless the settings file names another in
// section "更新", key "地址", or else the environment variable
// VORNIX_RELEASE_PAGE does (tests keep the program away from the real page).
std::string ReleasePageAddress();
inline constexpr const char* kBuiltInReleasePage = "http://vornix.example.com/release/latest.html";

// Fills the context afresh for a wizard run.
void ResetUpdateContext();

}  // namespace vornix
