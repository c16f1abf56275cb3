#include "platform/AppPaths.h"

#include <cstdlib>
#include <system_error>

namespace vornix {

std::filesystem::path ExecutablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path AppDirectory()
{
    if (const char* home = std::getenv("VORNIX_HOME"); home && *home)
        return std::filesystem::path(home);
    auto exe = ExecutablePath();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path TaskDatabasePath()
{
    return AppDirectory() / "Vornix时间.edb";
}

std::filesystem::path SettingsFilePath()
{
    return AppDirectory() / "Vornix时间.ini";
}

}  // namespace vornix
