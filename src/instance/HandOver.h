#pragma once
// The messages a second start exchanges with the copy already running on the
// same data folder. Each message is one frame: a 4-byte big-endian length, then
// that many bytes of fields, each field again a 4-byte length and its bytes.
// A request carries the caller's working folder and its arguments; the reply
// the command's outcome: an exit code and the texts for stdout and stderr.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandOutcome.h"
#include "cli/TaskCommandRunner.h"

namespace vornix {

// Bigger requests are refused unread: arguments are small, and the standard
// input a command may carry (--import -) is as big as an import file may be.
// A reply may carry a long task list (--list, --export -), so the caller takes
// more from the copy it asked.
inline constexpr std::size_t kHandOverMaxArguments = 1u << 20;
inline constexpr std::size_t kHandOverMaxInput = 16u << 20;
inline constexpr std::size_t kHandOverMaxRequest = kHandOverMaxArguments + kHandOverMaxInput;
inline constexpr std::size_t kHandOverMaxReply = 64u << 20;

struct HandOverRequest {
    std::string workingDirectory;
    std::vector<std::string> arguments;  // without the program name
    // What the caller read from its standard input, for a command that reads
    // it. A request without it is written as before this field existed, so
    // an older running copy still understands every other command.
    std::optional<std::string> input = std::nullopt;
    bool operator==(const HandOverRequest&) const = default;
};

// What a task command run for the request sees of its caller: the folder
// its relative file names start from and its standard input.
CommandContext CallerContext(const HandOverRequest& request);

// Whole frames, length prefix included.
std::string EncodeRequest(const HandOverRequest& request);
std::string EncodeReply(const CommandOutcome& reply);
// From a frame's payload (without its length prefix); nothing when malformed.
std::optional<HandOverRequest> DecodeRequest(std::string_view payload);
std::optional<CommandOutcome> DecodeReply(std::string_view payload);

// Collects bytes as they arrive and hands out whole payloads.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxFrame = kHandOverMaxRequest) : maxFrame_(maxFrame) {}
    void Feed(std::string_view bytes);
    // The next whole payload, or nothing while it is incomplete or after a failure.
    std::optional<std::string> Next();
    // A frame announced more than the limit: the peer is not one of us.
    bool Failed() const { return failed_; }

private:
    std::size_t maxFrame_;
    std::string buffer_;
    bool failed_ = false;
};

// Between a request and its reply the running copy says it has the request
// whole (ready); the caller answers go, and only then is the command carried
// out, so a caller that gave up before go never has it run. While it runs the
// copy says working now and then. A caller that sees a reply without ready
// speaks to an older copy, which runs every request at once.
enum class HandOverSignal { Ready, Go, Working };
std::string EncodeSignal(HandOverSignal signal);
std::optional<HandOverSignal> DecodeSignal(std::string_view payload);

// The running copy's address: a name in the abstract socket namespace of its
// own drawing, unknown to anyone until it is bound (so nobody can take it
// first), written as one line of the folder's lock file, which only its user
// can read. Every environment (cron, ssh, a shell without XDG_RUNTIME_DIR)
// finds it there. Each side still checks the other's user on every connection.
std::string RandomHandOverAddress(unsigned userId, std::string_view randomBytes);
std::string HandOverAddressLine(const std::string& address);
// The address a lock file's text names; nothing when it names none or a
// malformed one.
std::optional<std::string> HandOverAddressInLock(std::string_view lockText);

// Where copies listened before the address was drawn: names made from the
// user and the canonical data folder alone, in slots a copy moved through
// while another process held one. Still asked, after the drawn address, so
// a copy started before an upgrade is reached.
inline constexpr int kHandOverSlots = 8;
std::string HandOverAddress(const std::filesystem::path& canonicalDataDirectory, unsigned userId, int slot);

// Where still older copies listened, still asked (with the same user check) so a
// copy started before an upgrade is reached:
// in XDG_RUNTIME_DIR, keyed by the data folder,
// when that is set; else in the data folder itself when the path fits a socket
// address (107 bytes); else in /tmp, keyed by user and data folder.
std::filesystem::path HandOverSocketPath(const std::filesystem::path& dataDirectory,
                                         const std::string& runtimeDirectory, unsigned userId);

}  // namespace vornix
