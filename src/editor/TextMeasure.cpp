/*
 * Measures wrapped text height, decodes a text file's bytes and appends file names, all without a
 * window.
 */
#include "editor/TextMeasure.h"

#include "platform/TextCodec.h"

namespace vornix {

int MeasureTextHeight(std::string_view text, int wrapWidth)
{
    long long lines = 0;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = text.find('\n', begin);
        std::string_view line = text.substr(begin, end == std::string_view::npos ? std::string_view::npos
                                                                                  : end - begin);
        // A CR is stripped only before an LF, so a CR ending the last line counts as a byte.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Lines wrap by ceiling division: 30 GBK bytes are 180 pixels, which at wrapWidth 100 take
        // 2 lines, 24 pixels; empty text still counts as one line, 12 pixels.
        const long long width = static_cast<long long>(GbkLength(line)) * 6;
        long long count = 1;
        if (wrapWidth > 0 && width > wrapWidth)
            count = (width + wrapWidth - 1) / wrapWidth;
        lines += count;
        if (end == std::string_view::npos)
            break;
        begin = end + 1;
    }
    return static_cast<int>(12 * lines);
}

std::string DecodeTextFile(std::string_view bytes)
{
    if (IsValidUtf8(bytes)) {
        // The byte-order mark is dropped only from text already found to be valid UTF-8.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return GbkToUtf8(bytes);
}

std::string AppendFileNames(std::string text, const std::vector<std::string>& files)
{
    for (const std::string& f : files) {
        if (!text.empty())
            text += "\r\n";
        text += f;
    }
    return text;
}

}  // namespace vornix
