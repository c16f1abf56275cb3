/*
 * Tests the hand-over wire format and the helpers that say where two copies meet. Requests,
 * replies and signals are turned into length-prefixed frames by EncodeRequest, EncodeReply and
 * EncodeSignal. A FrameReader cuts them back out of a byte stream through Feed followed by
 * repeated Next, and each payload goes to the matching Decode function, which returns an empty
 * optional for anything malformed or oversized. Other cases check that HandOverAddress and
 * HandOverSocketPath depend only on user, folder and slot and fit a socket address, and that a
 * drawn address survives a trip through a lock-file line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/HandOver.h"

namespace vornix {
namespace {

// Four-byte big-endian length, as the format puts before every field and frame; for example
// Be32(16) yields the bytes 00 00 00 10.
std::string Be32(std::uint32_t n)
{
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Feeds the bytes one at a time, as a slow peer would send them.
std::vector<std::string> Payloads(const std::string& bytes, FrameReader& reader)
{
    std::vector<std::string> out;
    // One byte per Feed makes the reader keep partial headers and payloads across calls; Next is
    // drained after every byte because any single byte may complete a frame.
    for (char c : bytes) {
        reader.Feed(std::string_view(&c, 1));
        while (auto p = reader.Next())
            out.push_back(*p);
    }
    return out;
}

TEST(HandOver, RequestsAndRepliesSurviveTheRoundTrip)
{
    // Non-ASCII folders and arguments, an empty argument, embedded CR/LF, and input with a NUL and
    // a 0xff byte; the explicit string lengths keep the bytes after the NUL.
    const HandOverRequest requests[] = {
        {"/home/u", {}},
        {"/tmp/工作", {"最小化"}},
        {"/", {"--add", "--time", "每天 08:30:00", "", std::string("a\nb\r\n", 5)}},
        // Standard input passed on, empty or not, whatever its bytes.
        {"/home/u", {"--import", "-"}, std::string("{\"tasks\":[]}\n\0\xff", 16)},
        {"/home/u", {"--import", "-"}, ""},
        {"/home/u", {}, "x"},
    };
    // A negative exit code and a 70000-byte output, longer than a 16-bit length could describe, so
    // lengths must be carried in full.
    const CommandOutcome replies[] = {{0, "", ""}, {2, "", "用法\n"}, {-1, std::string(70000, 'x'), "e"}};
    FrameReader reader;
    std::string stream;
    for (const auto& r : requests)
        stream += EncodeRequest(r);
    const auto payloads = Payloads(stream, reader);
    ASSERT_EQ(payloads.size(), std::size(requests));
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(DecodeRequest(payloads[i]), requests[i]) << i;

    FrameReader replyReader;
    stream.clear();
    for (const auto& r : replies)
        stream += EncodeReply(r);
    // The replies arrive as one piece, unlike the byte-by-byte requests above, so both ways of
    // arrival are covered.
    replyReader.Feed(stream);
    for (const auto& r : replies) {
        auto p = replyReader.Next();
        ASSERT_TRUE(p);
        EXPECT_EQ(DecodeReply(*p), r);
    }
    // After the last frame, Next yields nothing, and running out of frames does not count as a
    // failure.
    EXPECT_FALSE(replyReader.Next());
    EXPECT_FALSE(replyReader.Failed());
}

// A request without input is written as before input could come along, so a
// copy that runs an older version still answers it.
TEST(HandOver, RequestWithoutInputKeepsTheFirstLayout)
{
    const std::string frame = EncodeRequest({"/w", {"--list"}});
    // Payload of the older layout: tag field, folder field, one field per argument, and no input
    // field; 4+16+4+2+4+6 gives 36 bytes, which is also the outer length.
    const std::string first = Be32(16) + "vornix-request-1" + Be32(2) + "/w" + Be32(6) + "--list";
    EXPECT_EQ(frame, Be32(static_cast<std::uint32_t>(first.size())) + first);
    // DecodeRequest takes the payload without its outer length.
    EXPECT_EQ(DecodeRequest(first), (HandOverRequest{"/w", {"--list"}}));
}

// Input as big as an import may be fits a request; the limit is what a peer
// may announce, past which it is dropped.
TEST(HandOver, RequestCarriesImportSizedInput)
{
    // Input exactly at kHandOverMaxInput must pass both the reader and the decoder, so the frame
    // limit leaves room for it plus the other fields.
    const HandOverRequest request{"/", {"--import", "-"}, std::string(kHandOverMaxInput, ' ')};
    FrameReader reader;
    reader.Feed(EncodeRequest(request));
    const auto payload = reader.Next();
    ASSERT_TRUE(payload);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(DecodeRequest(*payload), request);
}

TEST(HandOver, OversizedRequestPartsAreRefused)
{
    const HandOverRequest bigInput{"/", {"--import", "-"}, std::string(kHandOverMaxInput + 1, ' ')};
    // substr(4) drops the outer length so that the decoder's own limits are tested, not the
    // FrameReader's.
    EXPECT_FALSE(DecodeRequest(EncodeRequest(bigInput).substr(4)));
    // One argument of kHandOverMaxArguments bytes already exceeds the limit once its length field
    // is counted; this is refused with input and, on the next lines, without it.
    const HandOverRequest bigArguments{"/", {std::string(kHandOverMaxArguments, 'a')}, "x"};
    EXPECT_FALSE(DecodeRequest(EncodeRequest(bigArguments).substr(4)));
    const HandOverRequest bigArgumentsNoInput{"/", {std::string(kHandOverMaxArguments, 'a')}};
    EXPECT_FALSE(DecodeRequest(EncodeRequest(bigArgumentsNoInput).substr(4)));
}

TEST(HandOver, OversizedFrameFailsWithoutWaitingForIt)
{
    FrameReader reader;
    // The header alone announces too much; the reader fails after three payload bytes instead of
    // buffering up to the announced size.
    reader.Feed(Be32(kHandOverMaxRequest + 1) + "abc");
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Failed());
    // A failed reader stays failed: even a valid frame fed afterwards yields nothing.
    reader.Feed(EncodeRequest({"/", {}}));
    EXPECT_FALSE(reader.Next());
}

struct MalformedCase {
    const char* name;
    std::string payload;
};

class MalformedPayload : public ::testing::TestWithParam<MalformedCase> {};

// Each malformed payload must be refused by both decoders.
TEST_P(MalformedPayload, IsRefused)
{
    EXPECT_FALSE(DecodeRequest(GetParam().payload));
    EXPECT_FALSE(DecodeReply(GetParam().payload));
}

// Huge field length checks that the bounds test does not wrap around; the -2 tag promises an input
// field that is missing; a tag alone lacks the folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPayload,
    ::testing::Values(MalformedCase{"Empty", ""},
                      MalformedCase{"ShortLength", std::string("\0\0", 2)},
                      MalformedCase{"FieldPastTheEnd", Be32(10) + "abc"},
                      MalformedCase{"HugeFieldLength", Be32(0xFFFFFFFFu) + "abc"},
                      MalformedCase{"WrongTag", Be32(3) + "xyz" + Be32(1) + "/"},
                      MalformedCase{"InputTagWithoutInput", Be32(16) + "vornix-request-2" + Be32(1) + "/"},
                      MalformedCase{"TagOnly", Be32(16) + "vornix-request-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandOver, ReplyCodeMustBeANumber)
{
    // A reply whose code field is no number is no reply.
    std::string good = EncodeReply({3, "o", "e"});
    ASSERT_GT(good.size(), 4u);
    auto decoded = DecodeReply(good.substr(4));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->exitCode, 3);
    std::string payload = good.substr(4);
    // The tag, the outputs and the length bytes hold no ASCII '3', so the first one found is the
    // exit code, which is therefore sent as decimal text.
    const auto at = payload.find('3');
    ASSERT_NE(at, std::string::npos);
    payload[at] = 'x';
    EXPECT_FALSE(DecodeReply(payload));
}

// 111 characters, longer than a socket path may be, so derived names cannot carry the folder
// verbatim.
const std::string kLongFolder = "/home/user/" + std::string(100, 'd');

// The signals around a request are never taken for a request or a reply, nor
// those for a signal.
TEST(HandOver, SignalsAreTheirOwnFrames)
{
    // Every signal decodes to itself and is refused by the reply and request decoders; the lines
    // after it check the reverse.
    const HandOverSignal signals[] = {HandOverSignal::Ready, HandOverSignal::Go, HandOverSignal::Working};
    for (HandOverSignal signal : signals) {
        FrameReader reader;
        reader.Feed(EncodeSignal(signal));
        const auto payload = reader.Next();
        ASSERT_TRUE(payload);
        EXPECT_EQ(DecodeSignal(*payload), signal);
        EXPECT_FALSE(DecodeReply(*payload));
        EXPECT_FALSE(DecodeRequest(*payload));
    }
    FrameReader reader;
    reader.Feed(EncodeReply({0, "", ""}) + EncodeRequest({"/", {}}));
    // Next is dereferenced unchecked because both complete frames were fed in one piece.
    EXPECT_FALSE(DecodeSignal(*reader.Next()));
    EXPECT_FALSE(DecodeSignal(*reader.Next()));
}

// The address follows from the user and the folder alone, and fits an abstract name.
TEST(HandOver, AddressDependsOnUserFolderAndSlotOnly)
{
    const std::string a = HandOverAddress("/home/u/.local/share/Vornix时间", 1000, 0);
    EXPECT_EQ(HandOverAddress("/home/u/.local/share/Vornix时间", 1000, 0), a);
    EXPECT_NE(HandOverAddress("/home/u/.local/share/Vornix时间", 1001, 0), a);
    EXPECT_NE(HandOverAddress("/home/u/.local/share/Vornix时间x", 1000, 0), a);
    EXPECT_NE(HandOverAddress("/home/u/.local/share/Vornix时间", 1000, 1), a);
    // Even with the longest folder, the largest uid and the last slot, the name stays below 107
    // bytes, since an abstract name costs a leading NUL inside the 108-byte sun_path.
    EXPECT_LT(HandOverAddress(kLongFolder, 4294967295u, kHandOverSlots - 1).size(), 107u);
}

struct SocketCase {
    const char* name;
    std::string dataDirectory;
    std::string runtimeDirectory;
    std::string expectedPrefix;
};

class SocketPlace : public ::testing::TestWithParam<SocketCase> {};

TEST_P(SocketPlace, FitsASocketAddress)
{
    const SocketCase& c = GetParam();
    const auto path = HandOverSocketPath(c.dataDirectory, c.runtimeDirectory, 1000).string();
    // The path must start with the expected prefix and stay below the 108-byte sun_path limit.
    EXPECT_EQ(path.rfind(c.expectedPrefix, 0), 0u) << path;
    EXPECT_LT(path.size(), 108u) << path;
    // The same folder always meets the same copy; another folder another one.
    EXPECT_EQ(HandOverSocketPath(c.dataDirectory, c.runtimeDirectory, 1000).string(), path);
    // One extra character in the data folder must lead to another path.
    EXPECT_NE(HandOverSocketPath(c.dataDirectory + "x", c.runtimeDirectory, 1000).string(), path);
}


// The runtime folder is used when given; without it the socket sits in the data folder if that
// fits, otherwise under /tmp with the uid; a relative runtime folder is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketPlace,
    ::testing::Values(SocketCase{"RuntimeFolder", "/home/u/.local/share/Vornix时间", "/run/user/1000",
                                 "/run/user/1000/vornix-"},
                      SocketCase{"LongDataFolderWithRuntimeFolder", kLongFolder, "/run/user/1000",
                                 "/run/user/1000/vornix-"},
                      SocketCase{"DataFolder", "/home/u/.local/share/Vornix时间", "",
                                 "/home/u/.local/share/Vornix时间/Vornix时间.socket"},
                      SocketCase{"LongDataFolder", kLongFolder, "", "/tmp/vornix-1000-"},
                      SocketCase{"RelativeRuntimeFolder", "/data", "run", "/data/Vornix时间.socket"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// A lock file's text, as its holder wrote it or as anything else left it.
struct LockTextCase {
    const char* name;
    std::string text;
    // Empty when the text names no usable address.
    std::optional<std::string> address;
};
// gtest shows the case by its name instead of dumping the text, which may hold a NUL.
void PrintTo(const LockTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressInLock : public ::testing::TestWithParam<LockTextCase> {};

TEST_P(AddressInLock, NamesOnlyAWellFormedAddress)
{
    EXPECT_EQ(HandOverAddressInLock(GetParam().text), GetParam().address);
}

// Fixed random bytes make the drawn address repeatable across the cases below.
const std::string kDrawn = RandomHandOverAddress(1000, std::string(16, '\xab'));
// Lines that come before the address line, in the manner of a QLockFile's own content.
const std::string kQtLines = "4242\nVornix时间\nhost\nmachine\nboot\n";

// Only a complete, newline-ended line holding a vornix- name of bounded length with no NUL counts;
// a path or another prefix is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddressInLock,
    ::testing::Values(
        LockTextCase{"AfterQtsLines", kQtLines + HandOverAddressLine(kDrawn), kDrawn},
        LockTextCase{"QtsLinesOnly", kQtLines, std::nullopt},
        LockTextCase{"Empty", "", std::nullopt},
        LockTextCase{"LineNotEnded", kQtLines + "vornix-address=" + kDrawn, std::nullopt},
        LockTextCase{"PathInsteadOfAName", kQtLines + "vornix-address=/tmp/x\n", std::nullopt},
        LockTextCase{"NulInside", kQtLines + "vornix-address=vornix-1000-ab" + std::string(1, '\0') + "cd\n",
                     std::nullopt},
        LockTextCase{"TooLong", kQtLines + "vornix-address=vornix-" + std::string(200, 'a') + "\n", std::nullopt},
        LockTextCase{"OtherProgramsName", kQtLines + "vornix-address=other-1000-ab\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandOver, DrawnAddressesDifferAndFitAnAbstractName)
{
    // Addresses drawn from different random bytes must differ, keep the vornix-<uid>- prefix, fit
    // an abstract name, and be read back from their line alone.
    const std::string a = RandomHandOverAddress(4294967295u, std::string(16, '\x01'));
    const std::string b = RandomHandOverAddress(4294967295u, std::string(16, '\x02'));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("vornix-4294967295-", 0), 0u);
    EXPECT_LT(a.size(), 107u);
    EXPECT_EQ(HandOverAddressInLock(HandOverAddressLine(a)), a);
}

}  // namespace
}  // namespace vornix
