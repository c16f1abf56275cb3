#pragma once
// Start with the session: an XDG autostart entry for the program. Switching it
// off keeps the entry but marks it hidden, so the choice survives and other
// tools see that autostart was turned off on purpose.
#include <filesystem>
#include <string>

namespace vornix {

// $XDG_CONFIG_HOME/autostart/Vornix时间.desktop, or ~/.config/autostart/... when
// XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path AutostartEntryPath();

// The Exec= value (with desktop-file escaping applied): the quoted executable
// and the quoted argument 最小化.
std::string AutostartExecValue(const std::filesystem::path& executable);

// True when the entry exists, is not hidden and has a non-empty Exec.
bool AutostartEnabled();
bool AutostartEnabled(const std::filesystem::path& entry);

// Writes the entry (creating its folder); false when it could not be written.
bool WriteAutostart(bool on, const std::filesystem::path& executable);
bool WriteAutostart(bool on, const std::filesystem::path& executable,
                    const std::filesystem::path& entry);

}  // namespace vornix
