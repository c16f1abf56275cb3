#pragma once
// Reads and writes ini-style profile files the way the Windows profile
// functions do: "[section]" lines, "key=value" lines, section and key names
// compared without regard to ASCII case, the first matching section and key
// winning. Files are GBK/GB18030 unless they start with a UTF-8 byte-order mark.
//
// Reading drops blanks around a value and one pair of enclosing quotation
// marks ('...' or "..."), and cuts a value to 10239 GBK bytes. Writing keeps
// every other line byte for byte, so sections and keys we do not own survive.
// A value that would not read back as written (blanks at its ends, enclosing
// quotes) is written inside double quotes; line breaks in it become spaces.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

inline constexpr std::size_t kProfileValueMaxBytes = 10239;

class ProfileFile {
public:
    // A missing or unreadable file loads as empty.
    static ProfileFile Load(const std::filesystem::path& path);

    // The value (UTF-8), or nothing when the section or key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

    void Write(std::string_view section, std::string_view key, std::string_view value);

    // Writes the whole file (to a temporary beside it, then renamed over it);
    // false when that fails, the old file then being unchanged.
    bool Save(const std::filesystem::path& path) const;

    // The file's bytes as Save would write them.
    std::string Bytes() const;

private:
    struct Line {
        std::string raw;   // as read, in the file's encoding, without the line end
        std::string text;  // the same in UTF-8
    };
    // Index of the first section line with that name, or npos.
    std::size_t FindSection(std::string_view section) const;
    std::string Encode(std::string_view utf8) const;

    std::vector<Line> lines_;
    bool utf8_ = false;
    bool bom_ = false;
    std::string eol_ = "\r\n";
};

// One-shot helpers in the manner of the Windows functions.
std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback);
bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace vornix
