#pragma once
// Where the program keeps its files: beside the executable, or in the
// directory named by VORNIX_HOME (tests, read-only installs).
#include <filesystem>

namespace vornix {

std::filesystem::path ExecutablePath();
std::filesystem::path AppDirectory();
std::filesystem::path TaskDatabasePath();   // AppDirectory() / "Vornix时间.edb"
std::filesystem::path SettingsFilePath();   // AppDirectory() / "Vornix时间.ini"

}  // namespace vornix
