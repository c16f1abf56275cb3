/*
 * Holds one process-wide warning sink behind a mutex. LogWarning copies the sink under the lock
 * and calls it outside, so a sink may itself log or replace the sink without deadlock; with no
 * sink it writes the category name and message to stderr. LoggableAddress trims URLs before they
 * are logged.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace vornix {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

}  // namespace

const char* LogAreaName(LogArea area)
{
    switch (area) {
    case LogArea::Database: return "vornix.database";
    case LogArea::Sound: return "vornix.sound";
    case LogArea::Open: return "vornix.open";
    case LogArea::Update: return "vornix.update";
    case LogArea::Power: return "vornix.power";
    case LogArea::Instance: return "vornix.instance";
    case LogArea::Scheduler: return "vornix.scheduler";
    case LogArea::Sync: return "vornix.sync";
    }
    return "vornix";
}

void SetLogSink(LogSink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

void LogWarning(LogArea area, std::string_view message)
{
    // The copy lets the lock be released before the sink runs.
    LogSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(area, message);
        return;
    }
    std::fprintf(stderr, "%s: %.*s\n", LogAreaName(area), static_cast<int>(message.size()), message.data());
}

std::string LoggableAddress(std::string_view url)
{
    std::string_view rest = url;
    std::string scheme;
    if (const auto colon = rest.find("://"); colon != std::string_view::npos) {
        scheme = std::string(rest.substr(0, colon + 3));
        rest.remove_prefix(colon + 3);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    return scheme + std::string(rest);
}

}  // namespace vornix
