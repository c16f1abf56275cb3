#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace vornix {

namespace fs = std::filesystem;

namespace {

// Far beyond any settings file; a bigger one is refused rather than read.
constexpr std::size_t kProfileMaxBytes = 16u << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// Around names and values; a line never holds a line feed.
constexpr std::string_view kBlanks = " \t\r";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    return TrimAscii(s, kBlanks);
}

// The name of a "[name]" line, or nothing.
std::optional<std::string_view> SectionName(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The key and value of a "key=value" line, or nothing for a line without '='.
std::optional<KeyValue> SplitKey(std::string_view text)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view value = Trim(text.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyValue{Trim(text.substr(0, eq)), value};
}

bool HasNonAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The same text with every byte UTF-8 refuses replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        i += DecodeUtf8(bytes, i, c);
        AppendUtf8(out, c);
    }
    return out;
}

// A line that holds no key and that UTF-8 refuses (B1 is no lead byte), put
// first in a GBK file whose bytes would otherwise read as UTF-8.
constexpr std::string_view kGbkMark = ";GBK \xB1\xE0\xC2\xEB";  // ";GBK 编码"

// Reads the file into bytes; 0, or the errno of the failure.
int ReadWholeFile(const fs::path& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(n) > kProfileMaxBytes) {
                error = EFBIG;
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (error)
        bytes.clear();
    return error;
}

// A GBK file's line typed in UTF-8: valid UTF-8 holding a character of three
// bytes or more, as every Chinese one is. GBK text seldom is (时 alone is a
// two-byte character), and a line holding one of our Chinese names never.
bool TypedInUtf8(std::string_view raw)
{
    if (!IsValidUtf8(raw))
        return false;
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0xE0)
            return true;
    return false;
}

struct RawLine {
    std::string body;
    std::string end;  // the line end's bytes; empty for a last line without one
};

// Lines split at line feeds of `unit` bytes (2 for UTF-16LE), each with its
// line end apart; crlf tells whether the file ends its lines with CR LF.
std::vector<RawLine> SplitLines(std::string_view bytes, std::size_t unit, bool& crlf)
{
    auto isUnit = [&](std::size_t at, char c) {
        return bytes[at] == c && (unit == 1 || bytes[at + 1] == '\0');
    };
    std::vector<RawLine> lines;
    bool sawLf = false;
    bool sawCrLf = false;
    std::size_t start = 0;
    std::size_t i = 0;
    for (; i + unit <= bytes.size(); i += unit) {
        if (!isUnit(i, '\n'))
            continue;
        sawLf = true;
        std::size_t end = i;
        if (end >= start + unit && isUnit(end - unit, '\r')) {
            end -= unit;
            sawCrLf = true;
        }
        lines.push_back(RawLine{std::string(bytes.substr(start, end - start)),
                                std::string(bytes.substr(end, i + unit - end))});
        start = i + unit;
    }
    if (start < bytes.size()) {
        std::string_view last = bytes.substr(start);
        if (last.size() >= unit && isUnit(bytes.size() - unit, '\r') && (bytes.size() - start) % unit == 0)
            last.remove_suffix(unit);
        lines.push_back(RawLine{std::string(last), {}});
    }
    crlf = sawCrLf || !sawLf;
    return lines;
}

}  // namespace

ProfileFile ProfileFile::Load(const fs::path& path)
{
    ProfileFile file;
    std::string bytes;
    if (const int error = ReadWholeFile(path, bytes)) {
        if (error != ENOENT && error != ENOTDIR)  // ENOTDIR: no such file either
            file.readError_ = std::strerror(error);
        return file;
    }
    // Nothing to keep: started afresh, as a new file.
    if (bytes.empty())
        return file;
    file.encoding_ = Encoding::Gbk;
    file.bom_ = false;
    std::string_view body = bytes;
    if (body.starts_with(kUtf16LeBom)) {
        file.encoding_ = Encoding::Utf16Le;
        file.bom_ = true;
        body.remove_prefix(kUtf16LeBom.size());
    } else if (body.starts_with(kUtf8Bom)) {
        file.encoding_ = Encoding::Utf8;
        file.bom_ = true;
        body.remove_prefix(kUtf8Bom.size());
    } else if (HasNonAscii(body) && IsValidUtf8(body)) {
        file.encoding_ = Encoding::Utf8;
    }
    if (file.encoding_ == Encoding::Utf16Le && body.size() % 2 != 0)
        body.remove_suffix(1);  // no character; kept, it would shift every line written after it
    bool crlf = true;
    for (RawLine& raw : SplitLines(body, file.encoding_ == Encoding::Utf16Le ? 2 : 1, crlf)) {
        Line line = file.Decode(std::move(raw.body));
        line.end = std::move(raw.end);
        file.lines_.push_back(std::move(line));
    }
    file.eol_ = crlf ? "\r\n" : "\n";
    return file;
}

std::size_t ProfileFile::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && EqualsNoCase(*name, section))
            return i;
    }
    return std::string::npos;
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const
{
    const std::size_t at = FindSection(section);
    if (at == std::string::npos)
        return std::nullopt;
    for (std::size_t i = at + 1; i < lines_.size(); ++i) {
        const std::string_view text = lines_[i].text;
        if (SectionName(text))
            break;
        const auto kv = SplitKey(text);
        if (kv && EqualsNoCase(kv->key, key))
            return std::string(GbkCut(kv->value, kProfileValueMaxBytes));
    }
    return std::nullopt;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key,
                             std::string_view fallback) const
{
    auto value = Read(section, key);
    return value ? *value : std::string(GbkCut(fallback, kProfileValueMaxBytes));
}

std::string ProfileFile::Encode(std::string_view utf8) const
{
    switch (encoding_) {
    case Encoding::Utf8: return std::string(utf8);
    case Encoding::Utf16Le: return Utf8ToUtf16Le(utf8);
    case Encoding::Gbk: break;
    }
    return Utf8ToGb18030(utf8);
}

ProfileFile::Line ProfileFile::Decode(std::string raw) const
{
    Line line;
    switch (encoding_) {
    case Encoding::Utf8: line.text = ValidUtf8(raw); break;
    case Encoding::Utf16Le: line.text = Utf16LeToUtf8(raw); break;
    case Encoding::Gbk:
        line.utf8 = TypedInUtf8(raw);
        line.text = line.utf8 ? raw : GbkToUtf8(raw);
        break;
    }
    line.raw = std::move(raw);
    return line;
}

ProfileFile::Line ProfileFile::MakeLine(std::string text, bool utf8, std::string end) const
{
    const bool gbk = encoding_ == Encoding::Gbk;
    Line line = Decode(utf8 && gbk ? text : Encode(text));
    if (gbk && line.text != text) {
        // GBK bytes that read as UTF-8, or UTF-8 that reads as GBK.
        Line other = Decode(utf8 ? Encode(text) : text);
        if (other.text == text)
            line = std::move(other);
    }
    line.end = std::move(end);
    return line;
}

void ProfileFile::Write(std::string_view section, std::string_view key, std::string_view value)
{
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    const bool quote = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                      (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') &&
                                       v.back() == v.front()));
    if (quote)
        v = '"' + v + '"';
    auto makeLine = [&](std::string_view name, bool utf8, std::string end) {
        return MakeLine(std::string(name) + "=" + v, utf8, std::move(end));
    };

    const std::size_t at = FindSection(section);
    if (at == std::string::npos) {
        lines_.push_back(MakeLine("[" + std::string(section) + "]", false, {}));
        lines_.push_back(makeLine(key, lines_.back().utf8, {}));
        return;
    }
    std::size_t lastContent = at;
    std::size_t i = at + 1;
    for (; i < lines_.size(); ++i) {
        const std::string_view t = lines_[i].text;
        if (SectionName(t))
            break;
        if (Trim(t).empty())
            continue;
        lastContent = i;
        if (const auto kv = SplitKey(t); kv && EqualsNoCase(kv->key, key)) {
            lines_[i] = makeLine(kv->key, lines_[i].utf8, lines_[i].end);
            return;
        }
    }
    // Typed into the section's own encoding, ended as the line before it.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                  makeLine(key, lines_[at].utf8, lines_[lastContent].end));
}

std::string ProfileFile::Bytes() const
{
    std::string out;
    if (bom_)
        out += encoding_ == Encoding::Utf16Le ? kUtf16LeBom : kUtf8Bom;
    const std::string eol = Encode(eol_);
    bool gbkText = false;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.end.empty() ? eol : line.end;
        gbkText = gbkText || (encoding_ == Encoding::Gbk && !line.utf8 && HasNonAscii(line.raw));
    }
    // GBK text can be valid UTF-8 by chance (时 is CA B1); the next load would
    // then read every line as UTF-8.
    if (gbkText && IsValidUtf8(out))
        out.insert(0, std::string(kGbkMark) + eol);
    return out;
}

bool ProfileFile::Save(const fs::path& path) const
{
    // A file we could not read would lose everything we did not see.
    if (ReadFailed())
        return false;
    // User-only when new: the file may hold the database password.
    return WriteFileAtomically(path, Bytes(), 0600);
}

std::string ReadProfileString(const fs::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback)
{
    return ProfileFile::Load(path).Get(section, key, fallback);
}

bool WriteProfileString(const fs::path& path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    ProfileFile file = ProfileFile::Load(path);
    file.Write(section, key, value);
    return file.Save(path);
}

}  // namespace vornix
