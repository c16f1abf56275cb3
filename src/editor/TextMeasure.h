#pragma once
// Text helpers of the text entry dialog that need no window.
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// Height in pixels of a text drawn 6 pixels per GBK byte and 12 per line,
// wrapped at wrapWidth (<= 0: no wrapping). Lines end at CR LF (a lone LF,
// as Linux texts have it, ends a line too).
int MeasureTextHeight(std::string_view text, int wrapWidth);

// A file's bytes as text: valid UTF-8 stays (a byte-order mark is dropped),
// anything else is read as GBK.
std::string DecodeTextFile(std::string_view bytes);

// Appends each file name, starting a new line (CR LF) unless the text is empty.
std::string AppendFileNames(std::string text, const std::vector<std::string>& files);

}  // namespace vornix
