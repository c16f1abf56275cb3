// The hand-over protocol between a second start and the running copy. The
// first input byte picks the frame limit (small ones reach the refusal) and
// how the rest is cut into reads; the rest is the byte stream. The reader
// hands out exactly the frames a plain reading of the stream finds, fails
// exactly at the first frame over the limit, and every payload the decoders
// accept encodes to a frame that decodes to the same value. A decoded request
// keeps its input and its arguments each within their own limit, and one
// without input is written in the layout older copies read.
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "instance/HandOver.h"

using namespace vornix;

namespace {

std::size_t Length(std::string_view bytes)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < 4; ++i)
        n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    return n;
}

// The payloads of the whole frames, up to the first over the limit.
std::vector<std::string> Frames(std::string_view stream, std::size_t limit, bool& oversized)
{
    std::vector<std::string> out;
    oversized = false;
    while (stream.size() >= 4) {
        const std::size_t n = Length(stream);
        if (n > limit) {
            oversized = true;
            break;
        }
        if (stream.size() - 4 < n)
            break;
        out.emplace_back(stream.substr(4, n));
        stream.remove_prefix(4 + n);
    }
    return out;
}

void CheckDecoders(std::string_view payload)
{
    if (const auto request = DecodeRequest(payload)) {
        const std::string frame = EncodeRequest(*request);
        FUZZ_CHECK(frame.size() >= 4 && Length(frame) == frame.size() - 4);
        // Requests have one way of being written.
        FUZZ_CHECK(std::string_view(frame).substr(4) == payload);
        FUZZ_CHECK(DecodeRequest(std::string_view(frame).substr(4)) == request);
        FUZZ_CHECK(!DecodeReply(payload));
        const std::size_t inputBytes = request->input ? request->input->size() + 4 : 0;
        FUZZ_CHECK(inputBytes <= kHandOverMaxInput + 4);
        FUZZ_CHECK(payload.size() - inputBytes <= kHandOverMaxArguments);
        if (!request->input)
            FUZZ_CHECK(std::string_view(frame).substr(4, 20) == std::string_view("\0\0\0\x10vornix-request-1", 20));
    }
    if (const auto reply = DecodeReply(payload)) {
        const std::string frame = EncodeReply(*reply);
        FUZZ_CHECK(frame.size() >= 4 && Length(frame) == frame.size() - 4);
        FUZZ_CHECK(DecodeReply(std::string_view(frame).substr(4)) == reply);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char mode = data[0];
    const std::string_view stream = fuzz::AsText(data + 1, size - 1);
    // Limits: the real ones, or a few bytes.
    const std::size_t limit = (mode & 0x80) ? kHandOverMaxRequest : (mode & 0x40) ? kHandOverMaxReply : (mode & 0x3F);
    const std::size_t chunk = (mode & 0x07) + 1;

    CheckDecoders(stream);

    FrameReader reader(limit);
    std::vector<std::string> got;
    // Cut into reads of `chunk` bytes, with every third read all that is left
    // of a larger piece, as a socket may deliver.
    std::size_t at = 0;
    int read = 0;
    while (at < stream.size()) {
        const std::size_t n = (++read % 3 == 0) ? std::min<std::size_t>(stream.size() - at, chunk * 97)
                                                 : std::min(chunk, stream.size() - at);
        reader.Feed(stream.substr(at, n));
        at += n;
        while (auto p = reader.Next())
            got.push_back(std::move(*p));
    }
    bool oversized = false;
    const std::vector<std::string> want = Frames(stream, limit, oversized);
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(reader.Failed() == oversized);
    if (oversized)
        FUZZ_CHECK(!reader.Next());
    for (const std::string& p : got)
        CheckDecoders(p);
    return 0;
}
