#pragma once
// The task commands as D-Bus methods: each call becomes the command line it
// stands for and runs through the same command path, so both doors give the
// same checks, refusals and messages. Exit codes become D-Bus error names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/TaskCommandRunner.h"

namespace vornix {

inline constexpr char kBusName[] = "com.example.vornix.time";
inline constexpr char kBusPath[] = "/com/example/vornix/time";
inline constexpr char kBusInterface[] = "com.example.vornix.time.Tasks";
inline constexpr char kBusErrorFailed[] = "com.example.vornix.time.Error.Failed";
inline constexpr char kBusErrorUsage[] = "com.example.vornix.time.Error.Usage";

// A call's arguments may be as big as a later start's command line.
inline constexpr std::size_t kMaxBusArgumentBytes = 1u << 20;

// One entry of Add's dictionary: a text (a number given as its digits) or a
// flag (anything else: neither).
struct BusOption {
    std::string key;  // the --add option without its dashes: "time", "popup", "loop", ...
    std::optional<std::string> text;
    std::optional<bool> flag;
};

struct BusArguments {
    std::vector<std::string> arguments;  // for RunTaskCommandLine; empty when refused
    std::string error;                   // one line
};

BusArguments AddArguments(const std::vector<BusOption>& options);
// "--start", "--stop" or "--remove" with the rows.
std::vector<std::string> RowArguments(const std::string& command, const std::vector<std::uint32_t>& rows);

// The rows --list prints.
struct BusRow {
    std::uint32_t row = 0;
    bool started = false;
    std::string time;
    std::string popup;
    bool operator==(const BusRow&) const = default;
};
std::vector<BusRow> ReadListRows(const std::string& out);

// Empty for success; else the error name and its one-line message.
struct BusError {
    std::string name;
    std::string message;
};
std::optional<BusError> BusErrorOf(const CommandOutcome& outcome);

// An Import text over the limit, refused as a standard input that large is.
std::optional<BusError> CheckImportSize(std::size_t bytes);
// Arguments of this many bytes, refused over kMaxBusArgumentBytes.
std::optional<BusError> CheckArgumentSize(std::size_t bytes);
// Rows for Start, Stop or Remove (`method`): none, or more than the command
// line could carry, are refused before any text is made of them.
std::optional<BusError> CheckRowArguments(std::string_view method, std::span<const std::uint32_t> rows);

}  // namespace vornix
