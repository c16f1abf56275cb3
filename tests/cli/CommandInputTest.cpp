/*
 * Checks how standard input is read for commands. ReadStream reads a descriptor to its end or
 * refuses past a byte limit, and ReadCommandInput reads standard input only for an import from
 * "-", refusing a terminal. Pipe and Feed play a writer on the far side of a shell pipe, running
 * on its own thread. Terminal gives a pseudo-terminal whose slave end acts as interactive input.
 * Tests close the read end before joining the writer, so a writer blocked on a full pipe gets
 * EPIPE and ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "cli/CliTestSupport.h"
#include "cli/CommandFiles.h"
#include "cli/CommandHere.h"
#include "cli/TaskJson.h"

namespace vornix {
namespace {

struct Pipe {
    // Both ends are close-on-exec; if pipe2 fails, both stay at -1.
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        CloseWriter();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    // Closing the write end is what gives the reader its end of input; fds[1] is reset so the
    // destructor does not close it twice.
    void CloseWriter()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

// Writes `bytes` into the pipe from another thread, as a writer on the other
// side of `|` would, and closes its end; stops when the reader went away
// (told by EPIPE here, not by the signal that would end the test).
std::thread Feed(Pipe& pipe, std::string bytes)
{
    ::signal(SIGPIPE, SIG_IGN);
    // The thread holds pipe by reference, so callers must join it before the Pipe is destroyed.
    return std::thread([&pipe, bytes = std::move(bytes)] {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(pipe.fds[1], bytes.data() + at, bytes.size() - at);
            // A failed or empty write, as once the reader has closed its end, stops the loop; the
            // write end is still closed after.
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        pipe.CloseWriter();
    });
}

struct StreamCase {
    const char* name;
    std::size_t size;
    std::size_t maxBytes;
    bool ok;
};

class ReadStreamFromPipe : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ReadStreamFromPipe, ReadsToTheEndOrRefusesPastTheLimit)
{
    const StreamCase& c = GetParam();
    // A varying pattern with zero bytes in it, so a lost, repeated or reordered chunk shows as a
    // mismatch.
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    Pipe pipe;
    std::thread writer = Feed(pipe, bytes);
    // out starts non-empty, so a successful read must leave exactly the piped bytes, not the old
    // text plus them.
    std::string out = "old", error;
    const bool ok = ReadStream(pipe.fds[0], "标准输入", c.maxBytes, out, error);
    // The reader stops at the limit: the writer then meets a closed pipe.
    ::close(pipe.fds[0]);
    pipe.fds[0] = -1;
    writer.join();
    EXPECT_EQ(ok, c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(out, bytes);
    } else {
        EXPECT_NE(error.find("标准输入太大"), std::string::npos) << error;
        EXPECT_TRUE(test::IsPlainLine(error));
    }
}

// Several pipe buffers (64 KiB each) pass, so the reader waits for the writer.
INSTANTIATE_TEST_SUITE_P(Cases, ReadStreamFromPipe,
                         ::testing::Values(StreamCase{"Empty", 0, 10, true},
                                           StreamCase{"Small", 3, 10, true},
                                           StreamCase{"ExactlyTheLimit", 300000, 300000, true},
                                           StreamCase{"OneByteOver", 300001, 300000, false},
                                           StreamCase{"FarOver", 3u << 20, 300000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadStream, ClosedDescriptorIsAnError)
{
    std::string out, error;
    // A descriptor of -1 fails, and the error names the stream as it was given.
    EXPECT_FALSE(ReadStream(-1, "标准输入", 10, out, error));
    EXPECT_NE(error.find("标准输入"), std::string::npos) << error;
}

// A terminal as standard input: the far side of a pseudo-terminal pair.
struct Terminal {
    Terminal()
    {
        // Opens the master side, then grants and unlocks it so the slave named by ptsname can be
        // opened; O_NOCTTY keeps it from becoming the test's controlling terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
    }
    ~Terminal()
    {
        ::close(slave);
        ::close(master);
    }
    int master = -1;
    int slave = -1;
};

struct InputCase {
    const char* name;
    std::vector<std::string> args;
    // Where standard input comes from: a pipe fed with piped, or the terminal's slave end.
    enum class From { Pipe, Terminal } from;
    std::string piped;
    bool ok;
    std::optional<std::string> input;  // what the command carries on
    const char* says;
};

class CommandInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(CommandInput, IsReadOnlyForImportFromStandardInput)
{
    const InputCase& c = GetParam();
    const ParsedCommand parsed = ParseTaskCommand(c.args);
    ASSERT_TRUE(parsed.command) << parsed.error;
    Pipe pipe;
    Terminal terminal;
    std::thread writer;
    // Standard input defaults to the terminal and is switched to the pipe's read end for pipe
    // cases.
    int fd = terminal.slave;
    if (c.from == InputCase::From::Pipe) {
        writer = Feed(pipe, c.piped);
        fd = pipe.fds[0];
    }
    // The read runs on its own thread, so a read left waiting on the terminal can be bounded by
    // the timeout below.
    auto result = std::async(std::launch::async, [&] {
        std::optional<std::string> input;
        std::string error;
        const bool ok = ReadCommandInput(*parsed.command, fd, input, error);
        return std::make_tuple(ok, input, error);
    });
    // After ten seconds the case has failed; writing 0x04 to the master ends the terminal read so
    // get() can return.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting for input";
        // End of input as typed on the terminal, so the reader returns.
        ASSERT_EQ(::write(terminal.master, "\x04", 1), 1);
    }
    const auto [ok, input, error] = result.get();
    ::close(pipe.fds[0]);
    // Marked closed so the Pipe destructor does not close it a second time.
    pipe.fds[0] = -1;
    if (writer.joinable())
        writer.join();
    EXPECT_EQ(ok, c.ok) << error;
    EXPECT_EQ(input, c.input);
    if (!c.ok) {
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(test::IsPlainLine(error));
    }
}

// The smallest import document: the format name, version 1 and an empty task list.
const std::string kJson = R"({"format":"Vornix时间任务","version":1,"tasks":[]})";

// An empty pipe is still an import of empty text. kMaxImportBytes spaces pass and one more fails.
// A terminal is refused with a hint to use a pipe or redirection. input stays nullopt wherever
// nothing was read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandInput,
    ::testing::Values(
        InputCase{"ImportFromPipe", {"--import", "-"}, InputCase::From::Pipe, kJson, true, kJson, ""},
        InputCase{"ImportFromEmptyPipe", {"--import", "-"}, InputCase::From::Pipe, "", true, "", ""},
        InputCase{"ImportAtTheLimit", {"--import", "-"}, InputCase::From::Pipe, std::string(kMaxImportBytes, ' '),
                  true, std::string(kMaxImportBytes, ' '), ""},
        InputCase{"ImportOverTheLimit", {"--import", "-"}, InputCase::From::Pipe,
                  std::string(kMaxImportBytes + 1, ' '), false, std::nullopt, "太大"},
        InputCase{"ImportFromTerminal", {"--import", "-"}, InputCase::From::Terminal, "", false, std::nullopt,
                  "管道或重定向"},
        // Other commands leave standard input alone, a terminal included.
        InputCase{"ImportFile", {"--import", "tasks.json"}, InputCase::From::Terminal, "", true, std::nullopt, ""},
        InputCase{"ExportToStandardOutput", {"--export", "-"}, InputCase::From::Terminal, "", true, std::nullopt, ""},
        InputCase{"List", {"--list"}, InputCase::From::Pipe, kJson, true, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
