/*
 * Reads and writes the find options as text keys in one section of the settings file.
 */
#include "find/FindSettings.h"

#include "platform/ProfileFile.h"
#include "tasks/NumberText.h"

namespace vornix {

namespace {
constexpr const char* kSection = "查找表项";
constexpr const char* kTrue = "真";
constexpr const char* kFalse = "假";
}  // namespace

void LoadFindSettings(FindSettings& s, const std::filesystem::path& file)
{
    const ProfileFile profile = ProfileFile::Load(file);
    s.column = TruncateToInt32(ReadNumber(profile.Get(kSection, "指定列", "")));
    // A column outside -1 to 8 falls back to 0, the first column.
    if (s.column < -1 || s.column > 8)
        s.column = 0;
    s.keyword = profile.Get(kSection, "关键字", "");
    // A missing key reads as false; only the exact true text sets the flag.
    s.wholeWord = profile.Get(kSection, "全字匹配", "") == kTrue;
    s.ignoreCase = profile.Get(kSection, "忽略大小写", kFalse) == kTrue;
    // A missing engine key keeps the engine already in the record; values outside 0 to 2 become
    // plain search.
    s.engine = TruncateToInt32(ReadNumber(profile.Get(kSection, "引擎", std::to_string(s.engine))));
    if (s.engine < 0 || s.engine > 2)
        s.engine = 0;
}

bool SaveFindSettings(const FindSettings& s, const std::filesystem::path& file)
{
    // Loading first keeps the file's other sections and keys when it is saved back.
    ProfileFile profile = ProfileFile::Load(file);
    profile.Write(kSection, "指定列", std::to_string(s.column));
    profile.Write(kSection, "关键字", s.keyword);
    profile.Write(kSection, "全字匹配", s.wholeWord ? kTrue : kFalse);
    profile.Write(kSection, "忽略大小写", s.ignoreCase ? kTrue : kFalse);
    profile.Write(kSection, "引擎", std::to_string(s.engine));
    return profile.Save(file);
}

}  // namespace vornix
