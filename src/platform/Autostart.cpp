/*
 * Builds, reads and writes the XDG autostart entry for the program. AutostartEntryPath picks the
 * file under the config directory. AutostartExecValue builds the Exec value by quoting each
 * argument and then applying desktop-file escapes, and WriteAutostart writes the whole entry
 * through WriteFileAtomically. AutostartEnabled parses that file back: switching off writes both
 * an empty Exec and Hidden=true, and either one alone makes the entry read as off.
 */
#include "platform/Autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"

namespace vornix {

namespace {

constexpr std::string_view kEntryName = "Vornix时间.desktop";
constexpr std::string_view kStartArgument = "最小化";

// HOME wins when it is set and non-empty, then the password database entry for the real user, and
// the current directory as a last resort.
std::filesystem::path HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

// One argument of an Exec line: quoted, with the characters that keep their
// meaning inside quotes escaped, and % doubled so no field code is expanded.
std::string QuoteArgument(std::string_view arg)
{
    // Each character is copied after its escape: a$b%c becomes "a\$b%%c", quotes included.
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// Escapes of a desktop-file string value, applied after the quoting.
std::string EscapeValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        // Runs after quoting, so the backslash that quoting put before $ in "a\$b" is doubled to
        // "a\\$b".
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::filesystem::path AutostartEntryPath()
{
    std::filesystem::path config;
    // Only an absolute XDG_CONFIG_HOME is taken; an empty or relative one falls back to .config
    // under the home directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        config = xdg;
    else
        config = HomeDirectory() / ".config";
    // Native narrow paths are UTF-8 bytes here.
    return config / "autostart" / std::string(kEntryName);
}

std::string AutostartExecValue(const std::filesystem::path& executable)
{
    // The two quoted arguments are joined by one space, and the escaping runs once over the whole
    // line: a backslash in the path becomes two after quoting and four in the file.
    return EscapeValue(QuoteArgument(executable.string()) + " " + QuoteArgument(kStartArgument));
}

bool AutostartEnabled()
{
    return AutostartEnabled(AutostartEntryPath());
}

bool AutostartEnabled(const std::filesystem::path& entry)
{
    // A missing or unreadable file reads as disabled.
    std::ifstream in(entry);
    if (!in)
        return false;
    bool inMainGroup = false;
    bool hidden = false;
    bool hasExec = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view l = TrimAscii(line);
        if (l.empty() || l.front() == '#')
            continue;
        // Every group header switches the main-group flag, so keys in any other group are skipped
        // until [Desktop Entry] appears again.
        if (l.front() == '[') {
            inMainGroup = l == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = TrimAscii(l.substr(0, eq));
        const std::string_view value = TrimAscii(l.substr(eq + 1));
        // When a key repeats, the last one wins; Hidden counts only when its value is exactly
        // true.
        if (key == "Hidden")
            hidden = value == "true";
        else if (key == "Exec")
            hasExec = !value.empty();
    }
    return hasExec && !hidden;
}

bool WriteAutostart(bool on, const std::filesystem::path& executable)
{
    return WriteAutostart(on, executable, AutostartEntryPath());
}

bool WriteAutostart(bool on, const std::filesystem::path& executable,
                    const std::filesystem::path& entry)
{
    std::error_code ec;
    // create_directories also succeeds when the folder already exists, so only a real failure
    // stops the write.
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec)
        return false;

    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Vornix时间\n"
         << "Exec=" << (on ? AutostartExecValue(executable) : std::string()) << "\n";
    if (!on)
        text << "Hidden=true\n";

    // Write beside and rename, so a failed write never leaves half an entry.
    return WriteFileAtomically(entry, text.str(), 0644);
}

}  // namespace vornix
