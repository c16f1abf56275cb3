/*
 * Tests LoadFindSettings and SaveFindSettings on an ini file in a temporary directory. Loading
 * reads only the [查找表项] section, accepts values only within their ranges, and never touches
 * position or creates the file. Saving updates that section's five keys and keeps other sections,
 * foreign keys, comments, encoding and line endings as found. Test files are written as GB18030
 * bytes, and read back either as they are, when they are valid UTF-8, or converted from GBK.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/TempDir.h"
#include "find/FindSettings.h"
#include "platform/TextCodec.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class SettingsDir : public ::testing::Test {
protected:
    fs::path File() const { return dir_ / "Vornix时间.ini"; }
    // The UTF-8 test text is converted to GB18030 bytes before it is written.
    void WriteUtf8AsGbk(const std::string& text) const { test::WriteFileBytes(File(), Utf8ToGb18030(text)); }
    // A file the program started is UTF-8; one written as GBK stays so.
    std::string ReadAsUtf8() const
    {
        const std::string bytes = test::ReadFileBytes(File());
        return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
    }

    test::TempDir temp_{"vornix-find"};
    // Members initialise in declaration order, so temp_ must stay above dir_ for Dir() to be
    // called on a constructed object.
    const fs::path dir_ = temp_.Dir();
};

TEST_F(SettingsDir, NoFileGivesPlainFirstColumnOptionsOff)
{
    FindSettings s;
    // Set beforehand to show that loading leaves position alone.
    s.position = 4;
    LoadFindSettings(s, File());
    EXPECT_EQ(s.engine, 0);
    EXPECT_EQ(s.column, 0);
    EXPECT_EQ(s.keyword, "");
    EXPECT_FALSE(s.ignoreCase);
    EXPECT_FALSE(s.wholeWord);
    EXPECT_EQ(s.position, 4) << "the run-time position is not the file's";
    EXPECT_FALSE(fs::exists(File())) << "loading never creates the file";
}

// One stored section and what it loads as; engineBefore is the engine in
// memory before loading (the default for a missing 引擎 key).
struct LoadCase {
    const char* label;
    std::string section;
    int engineBefore;
    FindSettings expected;
};

std::ostream& operator<<(std::ostream& os, const LoadCase& c)
{
    return os << c.label;
}

// Leaves position at its default. Loaded settings keep the default too, so whole-struct equality
// holds.
FindSettings Expect(int engine, int column, bool wholeWord = false, bool ignoreCase = false,
                    std::string keyword = "")
{
    FindSettings s;
    s.engine = engine;
    s.column = column;
    s.wholeWord = wholeWord;
    s.ignoreCase = ignoreCase;
    s.keyword = std::move(keyword);
    return s;
}

class LoadTable : public SettingsDir, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ValuesAndRanges)
{
    const LoadCase& c = GetParam();
    WriteUtf8AsGbk("[查找表项]\r\n" + c.section);
    FindSettings s;
    s.engine = c.engineBefore;
    LoadFindSettings(s, File());
    EXPECT_EQ(s, c.expected);
}

// Column accepts -1 to 8 and anything else becomes 0; engine accepts 0 to 2. Fractions are cut
// ("3.7" gives 3, "2.9" gives 2), and an empty engine value gives 0. A missing engine keeps the
// in-memory one only when in range (7 becomes 0). Flags are true only for exactly 真 after blanks
// and quotes are stripped, so "1", "TRUE" and "真的" are false.
INSTANTIATE_TEST_SUITE_P(
    Sections, LoadTable,
    ::testing::Values(
        LoadCase{"all_five", "指定列=3\r\n关键字=闹钟\r\n全字匹配=真\r\n忽略大小写=真\r\n引擎=2\r\n", 0,
                 Expect(2, 3, true, true, "闹钟")},
        LoadCase{"column_9", "指定列=9\r\n", 0, Expect(0, 0)},
        LoadCase{"column_minus_2", "指定列=-2\r\n", 0, Expect(0, 0)},
        LoadCase{"column_all", "指定列=-1\r\n", 0, Expect(0, -1)},
        LoadCase{"column_8", "指定列=8\r\n", 0, Expect(0, 8)},
        LoadCase{"column_fraction", "指定列= 3.7\r\n", 0, Expect(0, 3)},
        LoadCase{"column_text", "指定列=第二列\r\n", 0, Expect(0, 0)},
        LoadCase{"engine_3", "引擎=3\r\n", 0, Expect(0, 0)},
        LoadCase{"engine_2_9", "引擎=2.9\r\n", 0, Expect(2, 0)},
        LoadCase{"engine_minus_1", "引擎=-1\r\n", 0, Expect(0, 0)},
        LoadCase{"engine_missing_keeps_current", "指定列=1\r\n", 2, Expect(2, 1)},
        LoadCase{"engine_missing_current_out_of_range", "", 7, Expect(0, 0)},
        LoadCase{"engine_empty_is_zero", "引擎=\r\n", 2, Expect(0, 0)},
        LoadCase{"whole_word_1", "全字匹配=1\r\n", 0, Expect(0, 0, false)},
        LoadCase{"whole_word_TRUE", "全字匹配=TRUE\r\n", 0, Expect(0, 0, false)},
        LoadCase{"whole_word_false_word", "全字匹配=假\r\n", 0, Expect(0, 0, false)},
        LoadCase{"whole_word_true_with_blanks", "全字匹配 =  真 \r\n", 0, Expect(0, 0, true)},
        LoadCase{"ignore_case_quoted", "忽略大小写=\"真\"\r\n", 0, Expect(0, 0, false, true)},
        LoadCase{"ignore_case_true_and_more", "忽略大小写=真的\r\n", 0, Expect(0, 0, false, false)},
        LoadCase{"keyword_blanks_dropped", "关键字=  起床 \r\n", 0, Expect(0, 0, false, false, "起床")}),
    [](const auto& info) { return std::string(info.param.label); });

// Keys under another section are ignored even when they come before the find section.
TEST_F(SettingsDir, OtherSectionsDoNotCount)
{
    WriteUtf8AsGbk("[其他]\r\n引擎=2\r\n指定列=5\r\n[查找表项]\r\n关键字=x\r\n");
    FindSettings s;
    LoadFindSettings(s, File());
    EXPECT_EQ(s, Expect(0, 0, false, false, "x"));
}

// Position 12 is not saved; the flags are written as 真/假, with CRLF line ends for a new file.
TEST_F(SettingsDir, SaveWritesTheFiveKeysInOrder)
{
    FindSettings s = Expect(1, -1, true, false, "时间 提醒");
    s.position = 12;
    ASSERT_TRUE(SaveFindSettings(s, File()));
    EXPECT_EQ(ReadAsUtf8(),
              "[查找表项]\r\n指定列=-1\r\n关键字=时间 提醒\r\n全字匹配=真\r\n忽略大小写=假\r\n引擎=1\r\n");
}

struct RoundTripCase {
    const char* label;
    FindSettings settings;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
    return os << c.label;
}

class SaveLoad : public SettingsDir, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SaveLoad, ComesBackUnchanged)
{
    ASSERT_TRUE(SaveFindSettings(GetParam().settings, File()));
    FindSettings loaded;
    LoadFindSettings(loaded, File());
    EXPECT_EQ(loaded, GetParam().settings);
}

// Loading trims unquoted values, yet "  会议 " comes back intact, so a save must store such a
// keyword in a form loading does not trim. The quoted keyword likewise returns with its quotes.
INSTANTIATE_TEST_SUITE_P(
    Settings, SaveLoad,
    ::testing::Values(RoundTripCase{"chinese_keyword", Expect(2, 8, false, true, "每天 闹钟|提醒")},
                      RoundTripCase{"all_columns", Expect(1, -1, true, true, "a*b?")},
                      RoundTripCase{"blanks_around_keyword", Expect(0, 2, false, false, "  会议 ")},
                      RoundTripCase{"quoted_keyword", Expect(0, 0, false, false, "\"引号\"")},
                      RoundTripCase{"outside_gbk", Expect(0, 0, false, false, "\xF0\xA0\x80\x80 ÿ")},
                      RoundTripCase{"empty_keyword", Expect(2, 0, true, false, "")}),
    [](const auto& info) { return std::string(info.param.label); });

// The existing 引擎 line is rewritten in place and 自定义 stays. The four missing keys follow the
// section's last key, ahead of the blank line and [窗口].
TEST_F(SettingsDir, ForeignSectionsAndKeysSurviveASave)
{
    WriteUtf8AsGbk("; 用户的注释\r\n[数据库]\r\n密码=别动\r\n\r\n[查找表项]\r\n引擎=0\r\n自定义=保留\r\n"
                   "\r\n[窗口]\r\n宽=800\r\n");
    ASSERT_TRUE(SaveFindSettings(Expect(2, 4, false, true, "键"), File()));
    EXPECT_EQ(ReadAsUtf8(),
              "; 用户的注释\r\n[数据库]\r\n密码=别动\r\n\r\n[查找表项]\r\n引擎=2\r\n自定义=保留\r\n"
              "指定列=4\r\n关键字=键\r\n全字匹配=假\r\n忽略大小写=真\r\n\r\n[窗口]\r\n宽=800\r\n");
}

// A settings file a Linux editor saved (UTF-8, LF) loads, and a save keeps it so.
TEST_F(SettingsDir, Utf8FileLoadsAndStaysUtf8)
{
    test::WriteFileBytes(File(), "[数据库]\n密码=口令\n[查找表项]\n关键字=闹钟€\n忽略大小写=真\n引擎=1\n");
    FindSettings s;
    LoadFindSettings(s, File());
    EXPECT_EQ(s, Expect(1, 0, false, true, "闹钟€"));

    s.keyword = "起床";
    ASSERT_TRUE(SaveFindSettings(s, File()));
    // Existing 关键字 and 引擎 lines are updated in place. The missing 指定列 and 全字匹配 are appended with
    // LF endings, and no GBK conversion is applied.
    EXPECT_EQ(test::ReadFileBytes(File()),
              "[数据库]\n密码=口令\n[查找表项]\n关键字=起床\n忽略大小写=真\n引擎=1\n指定列=0\n全字匹配=假\n");
}

TEST_F(SettingsDir, FailedSaveIsHarmless)
{
    // The directory does not exist; the save reports false without throwing.
    EXPECT_FALSE(SaveFindSettings(Expect(1, 1), dir_ / "missing" / "Vornix时间.ini"));
}

}  // namespace
}  // namespace vornix
