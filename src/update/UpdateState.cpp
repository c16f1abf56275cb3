/*
 * Reads the update settings: where the release page is, which keys may sign a release, and whether
 * the quiet check runs.
 */
#include "update/UpdateState.h"

#include <cstdlib>

#include "platform/AppPaths.h"
#include "platform/Base64.h"
#include "platform/Ed25519.h"
#include "platform/ProfileFile.h"

namespace vornix {

std::string ReleasePageAddress()
{
    // An empty value counts as unset, so the order is the settings file, then a non-empty
    // environment variable, then the built-in address.
    std::string address = ReadProfileString(SettingsFilePath(), "更新", "地址", "");
    if (!address.empty())
        return address;
    if (const char* env = std::getenv("VORNIX_RELEASE_PAGE"); env && *env)
        return env;
    return kBuiltInReleasePage;
}

std::vector<std::string> TrustedPublicKeys()
{
    std::vector<std::string> keys;
    for (const std::string& text :
         {std::string(kBuiltInPublicKey), ReadProfileString(SettingsFilePath(), "更新", "公钥", "")}) {
        auto key = Base64Decode(text);
        // Text that does not decode, or decodes to another length, is dropped without notice, so
        // the list holds zero to two keys, possibly the same one twice.
        if (key && key->size() == Ed25519::kKeyBytes)
            keys.push_back(*key);
    }
    return keys;
}

bool QuietCheckEnabled()
{
    // Only the exact value 假 turns the check off; a missing key or any other text leaves it on.
    return ReadProfileString(SettingsFilePath(), "更新", "自动检查", "") != "假";
}

}  // namespace vornix
