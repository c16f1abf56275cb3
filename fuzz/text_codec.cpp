// The text codec. Valid UTF-8 survives GB18030 and back unchanged and counts
// as many GBK bytes as it encodes to; a cut ends on a character boundary,
// holds at most the bytes asked for and stops only where the next character
// would not fit. Input: a byte giving the cut's width, then the text.
#include <string>

#include "FuzzCheck.h"
#include "platform/TextCodec.h"

using namespace vornix;

namespace {

// Whether decoding from the start steps exactly onto `end`.
bool OnBoundary(std::string_view text, std::size_t end)
{
    std::size_t i = 0;
    while (i < end) {
        char32_t c;
        const std::size_t n = DecodeUtf8(text, i, c);
        FUZZ_CHECK(n >= 1 && n <= 4 && i + n <= text.size());
        i += n;
    }
    return i == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t width = data[0];
    const std::string_view text = fuzz::AsText(data + 1, size - 1);

    // Any bytes: decoding gives valid UTF-8.
    FUZZ_CHECK(IsValidUtf8(GbkToUtf8(text)));

    const std::string_view cut = GbkCut(text, width);
    FUZZ_CHECK(text.starts_with(cut));
    FUZZ_CHECK(OnBoundary(text, cut.size()));
    FUZZ_CHECK(GbkLength(cut) <= width);
    if (cut.size() < text.size()) {
        char32_t next;
        const std::size_t n = DecodeUtf8(text, cut.size(), next);
        FUZZ_CHECK(GbkLength(text.substr(0, cut.size() + n)) > width);
    }

    if (IsValidUtf8(text)) {
        const std::string gb = Utf8ToGb18030(text);
        FUZZ_CHECK(GbkToUtf8(gb) == text);
        FUZZ_CHECK(GbkLength(text) == gb.size());
    }
    return 0;
}
