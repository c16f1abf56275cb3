#pragma once
// The find options, kept between runs in the settings file (section 查找表项).
#include <cstdint>
#include <filesystem>
#include <string>

namespace vornix {

struct FindSettings {
    std::int32_t engine = 0;     // 0 plain, 1 wildcard, 2 regular expression
    std::string keyword;
    bool ignoreCase = false;
    bool wholeWord = false;
    std::int32_t column = 0;     // -1 all columns, 0..8 one column
    std::int32_t position = 0;   // 1-based row of the last hit, 0 from the top; never stored

    bool operator==(const FindSettings&) const = default;
};

// Fills the record from the file; a missing file or section gives the
// defaults, out-of-range numbers become 0. position is left as it is.
void LoadFindSettings(FindSettings& settings, const std::filesystem::path& file);
// Writes the five keys, creating the file if needed; other sections and keys
// in the file stay. A failed write is ignored (the result says so).
bool SaveFindSettings(const FindSettings& settings, const std::filesystem::path& file);

}  // namespace vornix
