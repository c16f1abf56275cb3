#pragma once
// Failures the window keeps quiet about (a refused database write, a sound or
// item that could not be opened, a failed download, a refused power call) go
// here, and from here to stderr and so to the session's journal. The program
// routes them into Qt's logging categories. Never pass a secret; never log per tick.
#include <functional>
#include <string>
#include <string_view>

namespace vornix {

enum class LogArea { Database, Sound, Open, Update, Power, Instance, Scheduler, Sync };

// "vornix.database", "vornix.sound", ...: the category names.
const char* LogAreaName(LogArea area);

using LogSink = std::function<void(LogArea area, std::string_view message)>;

// Where warnings go from now on (any thread); an empty sink means stderr.
void SetLogSink(LogSink sink);

void LogWarning(LogArea area, std::string_view message);

// An address as it may be logged: without user name, password, query or fragment.
std::string LoggableAddress(std::string_view url);

}  // namespace vornix
