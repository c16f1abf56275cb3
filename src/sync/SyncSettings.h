#pragma once
// Where and as whom the tasks sync: the settings file's section [同步] (地址,
// 用户, 间隔分钟), and the password from the file VORNIX_SYNC_PASSWORD_FILE
// names, which only its owner may read or write.
#include <filesystem>
#include <optional>
#include <string>

namespace vornix {

inline constexpr char kSyncSection[] = "同步";
inline constexpr int kSyncDefaultMinutes = 5;
inline constexpr int kSyncMaxMinutes = 7 * 24 * 60;
inline constexpr char kSyncPasswordVariable[] = "VORNIX_SYNC_PASSWORD_FILE";

struct SyncSettings {
    std::string address;  // empty: no sync
    std::string user;
    int intervalMinutes = kSyncDefaultMinutes;  // 0: only by hand
};

SyncSettings ReadSyncSettings(const std::filesystem::path& settingsFile);

// The password: empty when the variable is not set (a server that asks for
// none); nothing, with the reason, when the file is missing, unreadable, too
// big, or open to anyone but its owner.
std::optional<std::string> ReadSyncPassword(std::string& error);

}  // namespace vornix
