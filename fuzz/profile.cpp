// The settings file reader: any bytes load; a file whose last line is ended
// is written back byte for byte when nothing changed; a value written under a
// key and saved reads back as written, and no other key's value changes.
// Input: the file's bytes, then after a zero byte "section\nkey\nvalue".
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "platform/ProfileFile.h"
#include "platform/TextCodec.h"

using namespace vornix;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder()
{
    static const fs::path dir = [] {
        // Memory-backed where there is such a folder: a save syncs to disk.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string tmpl = (base / "vornix-fuzz-ini-XXXXXX").string();
        fs::path made = mkdtemp(tmpl.data());
        std::atexit([] { std::error_code ec; fs::remove_all(Folder(), ec); });
        return made;
    }();
    return dir;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A section or key name a settings file can hold: one line, no brackets or
// '=', no blanks at its ends.
bool PlainName(std::string_view name)
{
    if (name.empty() || !IsValidUtf8(name) || IsBlank(name.front()) || IsBlank(name.back()))
        return false;
    return name.find_first_of(std::string_view("[]=\r\n\0", 6)) == std::string_view::npos;
}

std::string ValueAsRead(std::string value)
{
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return std::string(GbkCut(value, kProfileValueMaxBytes));
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::string_view in = fuzz::AsText(data, size);
    const std::string_view bytes = fuzz::TakeUntil(in, '\0');
    std::string section = "数据库", key = "密码", value = "新 密码";
    if (!in.empty()) {
        section = fuzz::TakeUntil(in, '\n');
        key = fuzz::TakeUntil(in, '\n');
        value = in;
    }

    const fs::path path = Folder() / "Vornix时间.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                   static_cast<std::streamsize>(bytes.size()));
    ProfileFile file = ProfileFile::Load(path);
    // No line is rewritten that the program did not change.
    if (!bytes.empty() && bytes.back() == '\n' && !bytes.starts_with("\xFF\xFE"))
        FUZZ_CHECK(file.Bytes() == bytes);

    const std::vector<std::pair<std::string, std::string>> probes = {
        {"数据库", "密码"}, {"更新", "地址"}, {section, "x" + key}, {"x" + section, key}};
    std::vector<std::optional<std::string>> before;
    for (const auto& [s, k] : probes) {
        const auto read = file.Read(s, k);
        if (read)
            FUZZ_CHECK(GbkLength(*read) <= kProfileValueMaxBytes && IsValidUtf8(*read));
        before.push_back(read);
    }

    if (!PlainName(section) || !PlainName(key) || !IsValidUtf8(value) ||
        value.find('\0') != std::string::npos)
        return 0;
    file.Write(section, key, value);
    FUZZ_CHECK(file.Read(section, key) == ValueAsRead(value));
    FUZZ_CHECK(file.Save(path));
    const ProfileFile saved = ProfileFile::Load(path);
    FUZZ_CHECK(saved.Read(section, key) == ValueAsRead(value));
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (SameName(probes[i].first, section) && SameName(probes[i].second, key))
            continue;
        FUZZ_CHECK(saved.Read(probes[i].first, probes[i].second) == before[i]);
    }
    return 0;
}
