#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/TextCodec.h"

namespace vornix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compared on UTF-8, so a GBK trail byte never passes for an ASCII letter.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The name of a "[name]" line, or nothing.
std::optional<std::string_view> SectionName(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::size_t close = text.find(']');
    const std::string_view name =
        close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
    return Trim(name);
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

KeyValue SplitKey(std::string_view text)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return {Trim(text), {}};
    std::string_view value = Trim(text.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return {Trim(text.substr(0, eq)), value};
}

bool SyncAndClose(int fd)
{
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

ProfileFile ProfileFile::Load(const fs::path& path)
{
    ProfileFile file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return file;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.starts_with(kBom)) {
        file.utf8_ = true;
        file.bom_ = true;
        bytes.erase(0, kBom.size());
    }
    if (bytes.find("\r\n") == std::string::npos && bytes.find('\n') != std::string::npos)
        file.eol_ = "\n";
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string raw = bytes.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string text = file.utf8_ ? raw : GbkToUtf8(raw);
        file.lines_.push_back(Line{std::move(raw), std::move(text)});
        start = end + 1;
    }
    return file;
}

std::size_t ProfileFile::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && SameName(*name, section))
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
        if (Trim(text).empty())
            continue;
        const KeyValue kv = SplitKey(text);
        if (SameName(kv.key, key))
            return std::string(GbkCut(kv.value, kProfileValueMaxBytes));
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
    return utf8_ ? std::string(utf8) : Utf8ToGb18030(utf8);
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
    const std::string text = std::string(key) + "=" + v;
    Line line{Encode(text), text};

    const std::size_t at = FindSection(section);
    if (at == std::string::npos) {
        const std::string head = "[" + std::string(section) + "]";
        lines_.push_back(Line{Encode(head), head});
        lines_.push_back(std::move(line));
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
        if (SameName(SplitKey(t).key, key)) {
            lines_[i] = std::move(line);
            return;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), std::move(line));
}

std::string ProfileFile::Bytes() const
{
    std::string out;
    if (bom_)
        out += kBom;
    for (const Line& line : lines_) {
        out += line.raw;
        out += eol_;
    }
    return out;
}

bool ProfileFile::Save(const fs::path& path) const
{
    const std::string bytes = Bytes();
    fs::path temp = path;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    std::error_code ec;
    if (!SyncAndClose(fd) || (fs::rename(temp, path, ec), ec)) {
        ::unlink(temp.c_str());
        return false;
    }
    const fs::path dir = path.parent_path();
    if (const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0)
        SyncAndClose(dirFd);
    return true;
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
