/*
 * Finds the local zone's name from TZ, else from /etc/localtime's link target, else from the first
 * line of /etc/timezone. A name is accepted only if it passes a character check and exists as a
 * file under /usr/share/zoneinfo.
 */
#include "sync/ZoneName.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vornix {

namespace {

// The part after ".../zoneinfo/", or the text itself when it is a plain name.
std::string NameOfPath(std::string text)
{
    const std::string marker = "zoneinfo/";
    // The last "zoneinfo/" counts, so "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
    const auto at = text.rfind(marker);
    if (at != std::string::npos)
        return text.substr(at + marker.size());
    // An absolute path outside zoneinfo names no zone.
    if (!text.empty() && text[0] == '/')
        return {};
    return text;
}

bool PlausibleName(const std::string& name)
{
    // Refusing ".." keeps the name inside the zoneinfo directory.
    if (name.empty() || name.size() > 64 || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+'))
            return false;
    return std::filesystem::is_regular_file("/usr/share/zoneinfo/" + name);
}

}  // namespace

std::string LocalZoneName()
{
    // A set TZ decides alone: if it names no valid zone, the result is empty and the files are not
    // consulted.
    if (const char* tz = std::getenv("TZ")) {
        std::string text = tz;
        if (!text.empty() && text[0] == ':')
            text.erase(0, 1);
        const std::string name = NameOfPath(text);
        return PlausibleName(name) ? name : std::string();
    }
    std::error_code ec;
    // A copied /etc/localtime is not a link, so ec is set and the search falls through to
    // /etc/timezone.
    const auto link = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        const std::string name = NameOfPath(link.string());
        if (PlausibleName(name))
            return name;
    }
    std::ifstream in("/etc/timezone");
    std::string line;
    if (in && std::getline(in, line) && PlausibleName(line))
        return line;
    return {};
}

}  // namespace vornix
