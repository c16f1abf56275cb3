#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/ProfileFile.h"
#include "platform/TextCodec.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class ProfileDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "vornix-ini-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path File() const { return dir_ / "Vornix时间.ini"; }
    void WriteRaw(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
    std::string ReadRaw() const
    {
        std::ifstream in(File(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
};

// Files as the Windows functions or a user's editor left them (UTF-8 here,
// stored as GBK unless raw is set).
struct ReadCase {
    const char* label;
    std::string content;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
    bool raw = false;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c)
{
    return os << c.label;
}

class ProfileRead : public ProfileDir, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileRead, FindsTheValue)
{
    const ReadCase& c = GetParam();
    WriteRaw(c.raw ? c.content : Utf8ToGb18030(c.content));
    EXPECT_EQ(ProfileFile::Load(File()).Read(c.section, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[查找表项]\r\n关键字=时间\r\n", "查找表项", "关键字", "时间"},
        ReadCase{"blanks_dropped", "[查找表项]\r\n  关键字 = \t时间 提醒  \r\n", "查找表项", "关键字",
                 "时间 提醒"},
        ReadCase{"double_quotes_dropped", "[s]\r\nk=\" 两边 \"\r\n", "s", "k", " 两边 "},
        ReadCase{"single_quotes_dropped", "[s]\r\nk='abc'\r\n", "s", "k", "abc"},
        ReadCase{"mismatched_quotes_kept", "[s]\r\nk=\"abc'\r\n", "s", "k", "\"abc'"},
        ReadCase{"lone_quote_kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        ReadCase{"empty_value", "[s]\r\nk=\r\n", "s", "k", ""},
        ReadCase{"equals_in_value", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        ReadCase{"names_ignore_ascii_case", "[Find]\r\nKey=1\r\n", "fIND", "kEY", "1"},
        ReadCase{"first_key_wins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        ReadCase{"key_in_other_section", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n", "b", "k", std::nullopt},
        ReadCase{"key_before_any_section", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
        ReadCase{"missing_section", "[a]\r\nk=1\r\n", "b", "k", std::nullopt},
        ReadCase{"section_with_blanks", "  [ 查找表项 ]  \r\n关键字=x\r\n", "查找表项", "关键字", "x"},
        ReadCase{"unix_line_ends", "[s]\nk=v\n", "s", "k", "v"},
        ReadCase{"no_final_line_end", "[s]\r\nk=v", "s", "k", "v"},
        ReadCase{"blank_lines_inside", "[s]\r\n\r\na=1\r\n\r\nk=v\r\n", "s", "k", "v"},
        // GBK trail bytes 0x41/0x61 are 'A'/'a': these two keys must not match.
        ReadCase{"gbk_trail_not_a_letter", "[s]\r\n丄=1\r\n", "s", "乤", std::nullopt},
        ReadCase{"utf8_with_bom", "\xEF\xBB\xBF[查找表项]\r\n关键字=时间\r\n", "查找表项", "关键字",
                 "时间", true},
        ReadCase{"value_cut_to_10239", "[s]\r\nk=" + std::string(20000, 'x') + "\r\n", "s", "k",
                 std::string(10239, 'x')},
        ReadCase{"cut_never_splits", "[s]\r\nk=" + [] {
                     std::string s;
                     for (int i = 0; i < 6000; ++i)
                         s += "时";
                     return s;
                 }() + "\r\n",
                 "s", "k", [] {
                     std::string s;
                     for (int i = 0; i < 5119; ++i)
                         s += "时";
                     return s;
                 }()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, MissingFileReadsNothingAndFallsBack)
{
    const ProfileFile p = ProfileFile::Load(File());
    EXPECT_EQ(p.Read("s", "k"), std::nullopt);
    EXPECT_EQ(p.Get("s", "k", "默认"), "默认");
}

// Writing: the expected whole file, in GBK with CRLF unless the file had LF.
struct WriteCase {
    const char* label;
    std::string before;  // UTF-8; empty: no file
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c)
{
    return os << c.label;
}

class ProfileWrite : public ProfileDir, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyItsLine)
{
    const WriteCase& c = GetParam();
    if (!c.before.empty())
        WriteRaw(Utf8ToGb18030(c.before));
    ASSERT_TRUE(WriteProfileString(File(), c.section, c.key, c.value));
    EXPECT_EQ(GbkToUtf8(ReadRaw()), c.after);
    // And it reads back as written, except for line breaks.
    std::string flat = c.value;
    for (char& ch : flat)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    EXPECT_EQ(ReadProfileString(File(), c.section, c.key, "?"), flat);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileWrite,
    ::testing::Values(
        WriteCase{"new_file", "", "查找表项", "引擎", "2", "[查找表项]\r\n引擎=2\r\n"},
        WriteCase{"replace_keeps_others",
                  "; 注释\r\n[其他]\r\nA = 1\r\n[查找表项]\r\n引擎=0\r\n额外=x\r\n\r\n[尾]\r\nz=9\r\n",
                  "查找表项", "引擎", "1",
                  "; 注释\r\n[其他]\r\nA = 1\r\n[查找表项]\r\n引擎=1\r\n额外=x\r\n\r\n[尾]\r\nz=9\r\n"},
        WriteCase{"append_after_last_key", "[查找表项]\r\na=1\r\n\r\n[尾]\r\nz=9\r\n", "查找表项",
                  "关键字", "时间", "[查找表项]\r\na=1\r\n关键字=时间\r\n\r\n[尾]\r\nz=9\r\n"},
        WriteCase{"append_section", "[其他]\r\na=1\r\n", "查找表项", "k", "v",
                  "[其他]\r\na=1\r\n[查找表项]\r\nk=v\r\n"},
        WriteCase{"case_of_existing_key", "[Find]\r\nKEY=1\r\n", "find", "key", "2",
                  "[Find]\r\nkey=2\r\n"},
        WriteCase{"unix_line_ends_kept", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
        WriteCase{"blanks_quoted", "", "s", "k", "  两边 ", "[s]\r\nk=\"  两边 \"\r\n"},
        WriteCase{"quotes_quoted", "", "s", "k", "\"q\"", "[s]\r\nk=\"\"q\"\"\r\n"},
        WriteCase{"inner_quote_plain", "", "s", "k", "a\"b", "[s]\r\nk=a\"b\r\n"},
        WriteCase{"line_breaks_flattened", "", "s", "k", "a\r\nb\nc", "[s]\r\nk=a  b c\r\n"},
        WriteCase{"empty_value", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, UntouchedLinesKeepTheirBytes)
{
    // Bytes that are no valid GBK survive a write elsewhere in the file.
    const std::string odd = "[x]\r\nbad=\xFF\xFE\x80\r\n";
    WriteRaw(odd);
    ASSERT_TRUE(WriteProfileString(File(), "s", "k", "v"));
    EXPECT_EQ(ReadRaw(), odd + "[s]\r\nk=v\r\n");
}

TEST_F(ProfileDir, WritesGbkBytes)
{
    ASSERT_TRUE(WriteProfileString(File(), "查找表项", "关键字", "时间"));
    EXPECT_EQ(ReadRaw(), "[\xB2\xE9\xD5\xD2\xB1\xED\xCF\xEE]\r\n\xB9\xD8\xBC\xFC\xD7\xD6=\xCA\xB1\xBC\xE4\r\n");
}

TEST_F(ProfileDir, FailedSaveLeavesNothing)
{
    const fs::path missingDir = dir_ / "none" / "x.ini";
    EXPECT_FALSE(WriteProfileString(missingDir, "s", "k", "v"));
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

}  // namespace
}  // namespace vornix
