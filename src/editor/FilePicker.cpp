/*
 * Turns a "name|patterns|..." filter string into name and pattern lists for the file dialogs.
 */
#include "editor/FilePicker.h"

namespace vornix {

namespace {

std::string TrimBlanks(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Always yields at least one piece: an empty string gives one empty piece, and n separators give n
// + 1 pieces.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const auto end = s.find(sep, begin);
        parts.push_back(s.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter)
{
    std::vector<FileFilter> result;
    const std::vector<std::string> parts = Split(filter, '|');
    // Pieces pair up as name and patterns; an odd last piece, such as the empty one after a final
    // '|', has no partner and is skipped, so "Wav|*.wav|" gives one filter.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.name = TrimBlanks(parts[i]);
        for (const std::string& p : Split(parts[i + 1], ';')) {
            const std::string pattern = TrimBlanks(p);
            if (!pattern.empty())
                f.patterns.push_back(pattern);
        }
        // A pair with neither a name nor a pattern is dropped; either one alone is kept.
        if (f.name.empty() && f.patterns.empty())
            continue;
        result.push_back(std::move(f));
    }
    return result;
}

}  // namespace vornix
