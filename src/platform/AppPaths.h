#pragma once
// Where the program keeps its files (database, settings, cookies, downloads):
// the folder named by VORNIX_HOME; else the executable's folder when it already
// holds the database, the settings file or a file named "portable"; else
// $XDG_DATA_HOME/Vornix时间 (~/.local/share/Vornix时间 when unset).
#include <filesystem>
#include <string>

namespace vornix {

// The environment the choice reads; empty means unset.
struct DataFolderEnvironment {
    std::string vornixHome;
    std::string xdgDataHome;
    std::string home;
};

DataFolderEnvironment CurrentDataFolderEnvironment();
std::filesystem::path ChooseAppDirectory(const std::filesystem::path& executableDirectory,
                                         const DataFolderEnvironment& environment);

std::filesystem::path ExecutablePath();
std::filesystem::path AppDirectory();
std::filesystem::path TaskDatabasePath();   // AppDirectory() / "Vornix时间.edb"
std::filesystem::path SettingsFilePath();   // AppDirectory() / "Vornix时间.ini"

// Creates the folder when missing, the new folders readable by the user
// only. False, with the reason in `error`, when it cannot be made.
bool EnsureDataDirectory(const std::filesystem::path& folder, std::string* error = nullptr);

inline constexpr char kPortableMarker[] = "portable";

}  // namespace vornix
