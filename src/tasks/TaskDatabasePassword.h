#pragma once
// The password of the task database. It comes from the settings file
// (section 数据库, key 密码) when set there, else the built-in one. The program
// never writes it back, never logs it and never shows it.
#include <filesystem>
#include <string>

namespace vornix {

std::string TaskDatabasePassword(const std::filesystem::path& settingsFile);

}  // namespace vornix
