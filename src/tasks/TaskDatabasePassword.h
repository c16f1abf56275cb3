#pragma once
// The password of the task database. It comes from the settings file
// (section 数据库, key 密码) when set there, else the built-in one. The program
// never writes it back, never logs it and never shows it.
#include <filesystem>
#include <optional>
#include <string>

namespace vornix {

std::string TaskDatabasePassword(const std::filesystem::path& settingsFile);

// The same, or nothing when the settings file exists but cannot be read; error
// then names the file and the system's reason. Start-up must not go on with
// the built-in password then: it would take the real database for damaged.
std::optional<std::string> TaskDatabasePassword(const std::filesystem::path& settingsFile,
                                                std::string& error);

}  // namespace vornix
