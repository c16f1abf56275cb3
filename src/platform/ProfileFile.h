#pragma once
// Reads and writes ini-style profile files the way the Windows profile
// functions do: "[section]" lines, "key=value" lines, section and key names
// compared without regard to ASCII case, the first matching section and key
// winning. A file is read as UTF-16LE when it starts with FF FE, as UTF-8 when
// it starts with a UTF-8 byte-order mark or is valid UTF-8 holding non-ASCII
// bytes, else as GBK (code page 936). In a GBK file a line that is valid UTF-8
// and holds a character of three bytes or more (every Chinese one) was typed
// in UTF-8 and is read so; every other line is GBK. A value read is always
// UTF-8. A line without '=' holds no key, and a line starting with '[' is a
// section line only when a ']' follows.
//
// Reading drops blanks around a value and one pair of enclosing quotation
// marks ('...' or "..."), and cuts a value to 10239 GBK bytes. Writing keeps
// every line it does not change byte for byte, its line end included, so
// sections and keys we do not own survive. A changed line keeps the encoding
// it was in, a new key takes that of its section's line, a new section that of
// the file; a line whose bytes would read back as other text is written in the
// other encoding of a GBK file. A new file is UTF-8, as an editor or
// `echo >>` writes it, without a byte-order mark: the Windows functions do
// not know that mark, and take it as part of the first line.
// A GBK file whose bytes would all read as UTF-8 gets a first line
// ";GBK 编码", which holds no key, so it reads as GBK again.
// A value that would not read back as written (blanks at its ends, enclosing
// quotes) is written inside double quotes; line breaks in it become spaces.
// A key already in the file keeps its spelling there.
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
    // A missing file loads as empty. A file that exists but cannot be read
    // (no permission, a folder, a read error) loads as empty too, with
    // ReadFailed() set: nothing can be read from it and Save refuses to
    // replace it.
    static ProfileFile Load(const std::filesystem::path& path);

    bool ReadFailed() const { return !readError_.empty(); }
    // The system's reason for the failed read.
    const std::string& ReadError() const { return readError_; }

    // The value (UTF-8), or nothing when the section or key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

    void Write(std::string_view section, std::string_view key, std::string_view value);

    // Writes the whole file (to a new temporary beside it, then renamed over
    // it); false when that fails, the old file then being unchanged. A new file
    // is readable by the user only (it may hold the database password); an
    // existing one keeps its mode.
    bool Save(const std::filesystem::path& path) const;

    // The file's bytes as Save would write them.
    std::string Bytes() const;

private:
    enum class Encoding { Gbk, Utf8, Utf16Le };
    struct Line {
        std::string raw;    // as read, without the line end
        std::string text;   // the same in UTF-8
        std::string end;    // its line end as read; empty: the file's
        bool utf8 = false;  // a UTF-8 line of a GBK file
    };
    // Index of the first section line with that name, or npos.
    std::size_t FindSection(std::string_view section) const;
    std::string Encode(std::string_view utf8) const;
    Line Decode(std::string raw) const;
    // A line the program writes: in UTF-8 when asked and the file is GBK, else
    // in the file's encoding; in the other one when that would not read back
    // as the text.
    Line MakeLine(std::string text, bool utf8, std::string end) const;

    std::vector<Line> lines_;
    // A new file's form.
    Encoding encoding_ = Encoding::Utf8;
    bool bom_ = false;
    std::string eol_ = "\r\n";
    std::string readError_;
};

// One-shot helpers in the manner of the Windows functions.
std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback);
bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace vornix
