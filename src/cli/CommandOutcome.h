#pragma once
// What one run of the program's command line gives back: an exit code and
// the texts for stdout and stderr. Printed where it ran, or handed back to
// the later start that asked the running copy.
#include <string>

namespace vornix {

struct CommandOutcome {
    int exitCode = 0;
    std::string out;
    std::string err;
    bool operator==(const CommandOutcome&) const = default;
};

inline constexpr int kCommandFailed = 1;

}  // namespace vornix
