/*
 * Finds the folder that holds the program's files and creates it. AppDirectory feeds the running
 * executable's folder and the current environment into ChooseAppDirectory, which reads the disk
 * only to look for files beside the executable, so it can be tested with a made-up environment.
 * TaskDatabasePath and SettingsFilePath work the folder out again on each call.
 * EnsureDataDirectory makes the folder when it is missing.
 */
#include "platform/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vornix {

DataFolderEnvironment CurrentDataFolderEnvironment()
{
    // An unset variable and an empty one both become "", and ChooseAppDirectory treats both as
    // unset.
    auto get = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {get("VORNIX_HOME"), get("XDG_DATA_HOME"), get("HOME")};
}

std::filesystem::path ChooseAppDirectory(const std::filesystem::path& executableDirectory,
                                         const DataFolderEnvironment& environment)
{
    namespace fs = std::filesystem;
    // Taken as given, even when relative, unlike XDG_DATA_HOME below.
    if (!environment.vornixHome.empty())
        return environment.vornixHome;
    // A copy that already keeps its files beside itself, or is marked portable, stays so.
    std::error_code ec;
    // The error_code overload means a folder that cannot be examined counts as not holding the
    // file, instead of throwing.
    for (const char* name : {"Vornix时间.edb", "Vornix时间.ini", kPortableMarker})
        if (fs::exists(executableDirectory / name, ec))
            return executableDirectory;
    // Relative values are not valid base folders and are ignored.
    fs::path base = environment.xdgDataHome;
    if (base.empty() || !base.is_absolute()) {
        std::string home = environment.home;
        // With HOME empty and no password entry either, home stays "", and the result is the
        // relative ".local/share/Vornix时间", resolved against the current directory.
        if (home.empty())
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
                home = pw->pw_dir;
        base = fs::path(home) / ".local" / "share";
    }
    return base / "Vornix时间";
}

std::filesystem::path ExecutablePath()
{
    std::error_code ec;
    // On failure the path is empty, and AppDirectory then starts from the current directory.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path AppDirectory()
{
    auto exe = ExecutablePath();
    return ChooseAppDirectory(exe.empty() ? std::filesystem::current_path() : exe.parent_path(),
                              CurrentDataFolderEnvironment());
}

std::filesystem::path TaskDatabasePath()
{
    return AppDirectory() / "Vornix时间.edb";
}

std::filesystem::path SettingsFilePath()
{
    return AppDirectory() / "Vornix时间.ini";
}

bool EnsureDataDirectory(const std::filesystem::path& folder, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing folder is accepted as it is, with its permissions untouched.
    if (fs::is_directory(folder, ec))
        return true;
    // Parents as mkdir -p makes them; the folder itself for the user only.
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ec);
    // EEXIST is tolerated because another start may make the folder between the check and mkdir.
    // The next check still confirms it is a folder.
    if (!ec && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        ec = std::error_code(errno, std::generic_category());
    // A regular file at the path gives not_a_directory, while a failing stat keeps its own error.
    if (!ec && !fs::is_directory(folder, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec && error)
        *error = "cannot create the data folder " + folder.string() + ": " + ec.message();
    return !ec;
}

}  // namespace vornix
