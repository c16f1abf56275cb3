#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/ProfileFile.h"
#include "platform/TextCodec.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class ProfileDir : public ::testing::Test {
protected:
    fs::path File() const { return temp_ / "Vornix时间.ini"; }
    void WriteRaw(const std::string& bytes) const { test::WriteFileBytes(File(), bytes); }
    std::string ReadRaw() const { return test::ReadFileBytes(File()); }

    test::TempDir temp_{"vornix-ini"};
    const fs::path dir_ = temp_.Dir();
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
        // As a Linux editor saves it: UTF-8 without a byte-order mark.
        ReadCase{"utf8_without_bom", "[数据库]\n密码=口令€\n", "数据库", "密码", "口令€", true},
        ReadCase{"utf16le_with_bom", "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令\r\n"), "数据库",
                 "密码", "口令", true},
        // Not valid UTF-8 (GBK 间 before a UTF-8 时): the whole file is GBK.
        ReadCase{"mixed_is_gbk", "[s]\r\nk=" + Utf8ToGb18030("间") + "\r\nj=\xE6\x97\xB6\r\n", "s", "k",
                 "间", true},
        // GBK 时 (CA B1) alone is also valid UTF-8 and reads as such; the
        // section names the program writes never are.
        ReadCase{"gbk_that_is_valid_utf8", "[s]\r\nk=\xCA\xB1\r\n", "s", "k", "\xCA\xB1", true},
        // Lines a user typed in UTF-8 (an editor, `echo >>`) into a GBK file.
        ReadCase{"typed_utf8_section_in_gbk_file",
                 Utf8ToGb18030("[数据库]\r\n密码=口令\r\n") + "[提醒]\n方式=通知\n", "提醒", "方式", "通知", true},
        ReadCase{"gbk_lines_beside_typed_utf8",
                 Utf8ToGb18030("[数据库]\r\n密码=口令\r\n") + "[提醒]\n方式=通知\n", "数据库", "密码", "口令", true},
        ReadCase{"typed_utf8_key_in_gbk_section", Utf8ToGb18030("[提醒]\r\n唤醒=真\r\n") + "稍后分钟=17\n", "提醒",
                 "稍后分钟", "17", true},
        // GBK 时 (CA B1) is a two-byte UTF-8 character; a typed Chinese one takes three.
        ReadCase{"gbk_like_two_byte_utf8_stays_gbk", Utf8ToGb18030("[s]\r\n间=1\r\nk=时\r\n"), "s", "k",
                 "时", true},
        ReadCase{"euro_byte", "[s]\r\nk=\x80 1\r\n", "s", "k", "€ 1", true},
        ReadCase{"line_without_equals_is_no_key", "[s]\r\nk\r\n", "s", "k", std::nullopt},
        ReadCase{"key_after_line_without_equals", "[s]\r\nk\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"unclosed_bracket_is_no_section", "[s]\r\n[t\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"unclosed_bracket_names_nothing", "[s]\r\n[t\r\nk=v\r\n", "t", "k", std::nullopt},
        ReadCase{"unclosed_bracket_line_is_a_key", "[s]\r\n[t=1\r\n", "s", "[t", "1"},
        ReadCase{"value_cut_to_10239", "[s]\r\nk=" + std::string(20000, 'x') + "\r\n", "s", "k",
                 std::string(10239, 'x')},
        // 间 in GBK is no UTF-8, so the file stays GBK.
        ReadCase{"cut_never_splits", "[s]\r\nk=" + [] {
                     std::string s;
                     for (int i = 0; i < 6000; ++i)
                         s += "间";
                     return s;
                 }() + "\r\n",
                 "s", "k", [] {
                     std::string s;
                     for (int i = 0; i < 5119; ++i)
                         s += "间";
                     return s;
                 }()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, MissingFileReadsNothingAndFallsBack)
{
    const ProfileFile p = ProfileFile::Load(File());
    EXPECT_EQ(p.Read("s", "k"), std::nullopt);
    EXPECT_EQ(p.Get("s", "k", "默认"), "默认");
}

// Writing: the expected whole file, in GBK with CRLF unless the file had LF;
// a new file is UTF-8.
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
    if (c.before.empty()) {
        EXPECT_EQ(ReadRaw(), c.after);
    } else {
        EXPECT_EQ(GbkToUtf8(ReadRaw()), c.after);
    }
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
        // The key keeps its spelling in the file.
        WriteCase{"case_of_existing_key", "[Find]\r\nKEY=1\r\n", "find", "key", "2",
                  "[Find]\r\nKEY=2\r\n"},
        WriteCase{"spelling_without_blanks", "[s]\r\n  Key\t= 1\r\n", "s", "kEY", "2", "[s]\r\nKey=2\r\n"},
        WriteCase{"line_without_equals_stays", "[s]\r\nk\r\n", "s", "k", "v", "[s]\r\nk\r\nk=v\r\n"},
        WriteCase{"unclosed_bracket_stays_in_section", "[s]\r\n[t\r\nj=1\r\n", "s", "k", "v",
                  "[s]\r\n[t\r\nj=1\r\nk=v\r\n"},
        WriteCase{"unclosed_bracket_is_not_the_section", "[s]\r\n[t\r\n", "t", "k", "v",
                  "[s]\r\n[t\r\n[t]\r\nk=v\r\n"},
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

TEST_F(ProfileDir, WritesGbkBytesIntoAGbkFile)
{
    const std::string before = Utf8ToGb18030("[数据库]\r\n密码=口令\r\n");
    WriteRaw(before);
    ASSERT_TRUE(WriteProfileString(File(), "查找表项", "关键字", "时间€"));
    EXPECT_EQ(ReadRaw(), before +
              "[\xB2\xE9\xD5\xD2\xB1\xED\xCF\xEE]\r\n\xB9\xD8\xBC\xFC\xD7\xD6=\xCA\xB1\xBC\xE4\x80\r\n");
}

// A file the program starts is UTF-8, as a user's editor and `echo >>` write
// it. No byte-order mark: the Windows profile functions do not know it and
// would take it as part of the first section's name.
struct NewFileCase {
    const char* label;
    std::optional<std::string> before;  // raw bytes; nullopt: no file
};

std::ostream& operator<<(std::ostream& os, const NewFileCase& c)
{
    return os << c.label;
}

class ProfileNewFile : public ProfileDir, public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(ProfileNewFile, IsUtf8)
{
    if (GetParam().before)
        WriteRaw(*GetParam().before);
    ASSERT_TRUE(WriteProfileString(File(), "提醒", "稍后分钟", "17"));
    EXPECT_EQ(ReadRaw(), "[提醒]\r\n稍后分钟=17\r\n");
    // What a user then adds by hand reads as typed, and survives the next save.
    test::WriteFileBytes(File(), ReadRaw() + "方式=通知\n");
    ASSERT_TRUE(WriteProfileString(File(), "提醒", "唤醒", "真"));
    EXPECT_EQ(ReadRaw(), "[提醒]\r\n稍后分钟=17\r\n方式=通知\n唤醒=真\n");
    EXPECT_EQ(ReadProfileString(File(), "提醒", "方式", "窗口"), "通知");
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileNewFile,
                         ::testing::Values(NewFileCase{"missing", std::nullopt}, NewFileCase{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// A GBK file with lines a user typed in UTF-8: every line the program does not
// change keeps its bytes and its line end; a changed line keeps the encoding it
// was typed in, a new key that of its section's line, a new section the
// file's; and whatever is written reads back as written.
struct MixedCase {
    const char* label;
    std::string before;  // raw bytes
    const char* section;
    const char* key;
    std::string value;
    std::string after;   // raw bytes
};

std::ostream& operator<<(std::ostream& os, const MixedCase& c)
{
    return os << c.label;
}

class ProfileMixed : public ProfileDir, public ::testing::WithParamInterface<MixedCase> {};

TEST_P(ProfileMixed, WriteKeepsEachLinesEncoding)
{
    const MixedCase& c = GetParam();
    WriteRaw(c.before);
    const ProfileFile before = ProfileFile::Load(File());
    ASSERT_TRUE(WriteProfileString(File(), c.section, c.key, c.value));
    EXPECT_EQ(ReadRaw(), c.after);
    const ProfileFile after = ProfileFile::Load(File());
    EXPECT_EQ(after.Read(c.section, c.key), c.value);
    for (const auto& [section, key] : std::vector<std::pair<const char*, const char*>>{
             {"数据库", "密码"}, {"提醒", "方式"}, {"提醒", "唤醒"}, {"查找表项", "关键字"}}) {
        if (std::string(section) != c.section || std::string(key) != c.key) {
            EXPECT_EQ(after.Read(section, key), before.Read(section, key)) << section << "/" << key;
        }
    }
}

const std::string kGbkHead = Utf8ToGb18030("[数据库]\r\n密码=口令\r\n");

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileMixed,
    ::testing::Values(
        MixedCase{"typed_key_changed_in_place", kGbkHead + "[提醒]\n方式=通知\n稍后分钟=17\n", "提醒", "稍后分钟", "20",
                  kGbkHead + "[提醒]\n方式=通知\n稍后分钟=20\n"},
        MixedCase{"new_key_in_typed_section", kGbkHead + "[提醒]\n方式=通知\n", "提醒", "唤醒", "真",
                  kGbkHead + "[提醒]\n方式=通知\n唤醒=真\n"},
        MixedCase{"gbk_key_changed_beside_typed_lines", kGbkHead + "[提醒]\n方式=通知\n", "数据库", "密码", "新口令",
                  Utf8ToGb18030("[数据库]\r\n密码=新口令\r\n") + "[提醒]\n方式=通知\n"},
        MixedCase{"new_key_in_gbk_section", Utf8ToGb18030("[提醒]\r\n唤醒=真\r\n") + "[查找表项]\n关键字=闹钟\n",
                  "提醒", "稍后分钟", "5",
                  Utf8ToGb18030("[提醒]\r\n唤醒=真\r\n稍后分钟=5\r\n") + "[查找表项]\n关键字=闹钟\n"},
        MixedCase{"new_section_in_the_files_encoding", kGbkHead + "[提醒]\n方式=通知\n", "查找表项", "关键字", "时间",
                  kGbkHead + "[提醒]\n方式=通知\n" + Utf8ToGb18030("[查找表项]\r\n关键字=时间\r\n")},
        // "k=é" in UTF-8 holds no three-byte character and would read as GBK.
        MixedCase{"typed_section_takes_text_utf8_would_lose", kGbkHead + "[提醒]\n方式=通知\n", "提醒", "k", "é",
                  kGbkHead + "[提醒]\n方式=通知\nk=\xA8\xA6\n"},
        // GBK 唷丂 (E0 A1 81 40) is valid UTF-8 with a three-byte character.
        MixedCase{"gbk_text_that_would_read_as_utf8", kGbkHead, "s", "k", "唷丂",
                  kGbkHead + "[s]\r\nk=唷丂\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A save writes in the encoding the file was read in, byte-order mark and all.
struct EncodingCase {
    const char* label;
    std::string before;  // raw bytes
    std::string after;   // raw bytes after writing 查找表项 关键字=时间
};

std::ostream& operator<<(std::ostream& os, const EncodingCase& c)
{
    return os << c.label;
}

class ProfileEncoding : public ProfileDir, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ProfileEncoding, SaveKeepsIt)
{
    WriteRaw(GetParam().before);
    ASSERT_TRUE(WriteProfileString(File(), "查找表项", "关键字", "时间"));
    EXPECT_EQ(ReadRaw(), GetParam().after);
    EXPECT_EQ(ReadProfileString(File(), "数据库", "密码", "?"), "口令");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileEncoding,
    ::testing::Values(
        EncodingCase{"utf8", "[数据库]\n密码=口令\n", "[数据库]\n密码=口令\n[查找表项]\n关键字=时间\n"},
        EncodingCase{"utf8_bom", "\xEF\xBB\xBF[数据库]\r\n密码=口令\r\n",
                     "\xEF\xBB\xBF[数据库]\r\n密码=口令\r\n[查找表项]\r\n关键字=时间\r\n"},
        EncodingCase{"utf16le", "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令\r\n"),
                     "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令\r\n[查找表项]\r\n关键字=时间\r\n")},
        // A stray last byte is no character; kept, it would shift every line after it.
        EncodingCase{"utf16le_odd_end", "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令") + "\x41",
                     "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令\r\n[查找表项]\r\n关键字=时间\r\n")},
        EncodingCase{"gbk", Utf8ToGb18030("[数据库]\r\n密码=口令\r\n"),
                     Utf8ToGb18030("[数据库]\r\n密码=口令\r\n[查找表项]\r\n关键字=时间\r\n")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, AsciiFileTakesNewTextInGbk)
{
    WriteRaw("[s]\r\na=1\r\n");
    ASSERT_TRUE(WriteProfileString(File(), "s", "k", "时间"));
    EXPECT_EQ(ReadRaw(), "[s]\r\na=1\r\nk=\xCA\xB1\xBC\xE4\r\n");
}

// A save never changes how the file reads: every key, the written one and
// the others, reads the same after a reload, and every value read is UTF-8.
struct KeepsReadingCase {
    const char* label;
    std::string before;  // raw bytes
    const char* section;
    const char* key;
    std::string value;
    std::vector<std::pair<std::string, std::string>> reads;  // key in section s -> value after reload
};

std::ostream& operator<<(std::ostream& os, const KeepsReadingCase& c)
{
    return os << c.label;
}

class ProfileKeepsReading : public ProfileDir, public ::testing::WithParamInterface<KeepsReadingCase> {};

TEST_P(ProfileKeepsReading, AfterASave)
{
    const KeepsReadingCase& c = GetParam();
    WriteRaw(c.before);
    for (const auto& [key, value] : c.reads) {
        if (const auto before = ProfileFile::Load(File()).Read("s", key)) {
            EXPECT_TRUE(IsValidUtf8(*before)) << key;
        }
    }
    ASSERT_TRUE(WriteProfileString(File(), c.section, c.key, c.value));
    const ProfileFile saved = ProfileFile::Load(File());
    for (const auto& [key, value] : c.reads) {
        const auto read = saved.Read("s", key);
        EXPECT_EQ(read, value) << key;
        if (read) {
            EXPECT_TRUE(IsValidUtf8(*read)) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileKeepsReading,
    ::testing::Values(
        // GBK 时 is CA B1, which is also a UTF-8 character.
        KeepsReadingCase{"ascii_file_takes_gbk_that_looks_like_utf8", "[s]\r\nk=v\r\n", "s", "k", "时",
                         {{"k", "时"}}},
        KeepsReadingCase{"new_key_in_ascii_file", "[s]\r\nk=v\r\n", "s", "n", "时",
                         {{"k", "v"}, {"n", "时"}}},
        // 间 (BC E4) is the file's only byte that UTF-8 refuses; it goes.
        KeepsReadingCase{"only_non_utf8_byte_overwritten", Utf8ToGb18030("[s]\r\na=时\r\nb=间\r\n"), "s", "b",
                         "x", {{"a", "时"}, {"b", "x"}}},
        KeepsReadingCase{"other_section_written", Utf8ToGb18030("[s]\r\na=时\r\n[t]\r\nb=间\r\n"), "t", "b",
                         "y", {{"a", "时"}}},
        KeepsReadingCase{"utf8_bom_with_invalid_byte", "\xEF\xBB\xBF[s]\r\na=x\xFFy\r\n", "s", "b", "时",
                         {{"a", "x\xEF\xBF\xBDy"}, {"b", "时"}}},
        KeepsReadingCase{"gbk_stays_gbk", Utf8ToGb18030("[s]\r\na=口令\r\n"), "s", "b", "时",
                         {{"a", "口令"}, {"b", "时"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A file that exists but cannot be read is no empty file: the failure is
// told, nothing reads from it and no save replaces it.
struct UnreadableCase {
    const char* label;
    bool directory;      // the name is a folder
    bool otherUser;      // a 0600 file of ours, loaded by another local user
};

std::ostream& operator<<(std::ostream& os, const UnreadableCase& c)
{
    return os << c.label;
}

class ProfileUnreadable : public ProfileDir, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    // What went wrong, empty when all held.
    std::string LoadAndTrySave() const
    {
        const ProfileFile before = ProfileFile::Load(File());
        if (!before.ReadFailed())
            return "read did not fail";
        if (before.ReadError().empty())
            return "no reason given";
        if (before.Read("数据库", "密码"))
            return "a value was read";
        ProfileFile p = before;
        p.Write("查找表项", "关键字", "时间");
        if (p.Save(File()))
            return "saved over it";
        if (WriteProfileString(File(), "查找表项", "关键字", "时间"))
            return "one-shot write saved over it";
        return {};
    }
};

TEST_P(ProfileUnreadable, IsAnErrorAndStaysAsItWas)
{
    const UnreadableCase& c = GetParam();
    const std::string bytes = Utf8ToGb18030("[数据库]\r\n密码=口令\r\n");
    if (c.directory) {
        fs::create_directory(File());
    } else {
        WriteRaw(bytes);
        fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    }
    if (!c.otherUser) {
        EXPECT_EQ(LoadAndTrySave(), "");
    } else {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(LoadAndTrySave().empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    if (c.directory) {
        EXPECT_TRUE(fs::is_directory(File()));
    } else {
        EXPECT_EQ(ReadRaw(), bytes);
        EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileUnreadable,
                         ::testing::Values(UnreadableCase{"folder", true, false},
                                           UnreadableCase{"another_users_file", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, MissingFileIsNoReadFailure)
{
    EXPECT_FALSE(ProfileFile::Load(File()).ReadFailed());
    EXPECT_FALSE(ProfileFile::Load(dir_ / "none" / "x.ini").ReadFailed());
}

// A save never widens who can read the file: it may hold the database password.
struct ModeCase {
    const char* label;
    std::optional<mode_t> before;  // nullopt: no file yet
    mode_t after;
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c)
{
    return os << c.label;
}

class ProfileMode : public ProfileDir, public ::testing::WithParamInterface<ModeCase> {
protected:
    // Even a permissive umask must not open the file up.
    void SetUp() override { oldMask_ = ::umask(0); }
    void TearDown() override { ::umask(oldMask_); }
    mode_t oldMask_ = 0;
};

TEST_P(ProfileMode, SaveKeepsOrNarrowsIt)
{
    if (GetParam().before) {
        WriteRaw("[s]\r\nk=1\r\n");
        fs::permissions(File(), static_cast<fs::perms>(*GetParam().before));
    }
    ASSERT_TRUE(WriteProfileString(File(), "数据库", "密码", "口令"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileMode,
                         ::testing::Values(ModeCase{"new_file_user_only", std::nullopt, 0600},
                                           ModeCase{"user_only_stays", 0600, 0600},
                                           ModeCase{"group_read_stays", 0640, 0640},
                                           ModeCase{"shared_stays", 0644, 0644}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileDir, SaveNeverWritesThroughALinkBesideTheFile)
{
    // Links planted where a temporary might go, pointing at a file elsewhere.
    const fs::path victim = dir_ / "elsewhere.txt";
    test::WriteFileBytes(victim, "untouched");
    for (const char* suffix : {".tmp", ".new", "~"})
        fs::create_symlink(victim, fs::path(File().string() + suffix));
    ASSERT_TRUE(WriteProfileString(File(), "s", "k", "v"));
    EXPECT_EQ(test::ReadFileBytes(victim), "untouched");
    EXPECT_EQ(ReadRaw(), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(fs::is_symlink(File()));
}

TEST_F(ProfileDir, SaveLeavesNoTemporaryBehind)
{
    ASSERT_TRUE(WriteProfileString(File(), "s", "k", "v"));
    ASSERT_TRUE(WriteProfileString(File(), "s", "k", "w"));
    EXPECT_EQ(test::FolderEntries(dir_), std::vector<std::string>{"Vornix时间.ini"});
}

TEST_F(ProfileDir, FailedSaveLeavesNothing)
{
    const fs::path missingDir = dir_ / "none" / "x.ini";
    EXPECT_FALSE(WriteProfileString(missingDir, "s", "k", "v"));
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

}  // namespace
}  // namespace vornix
