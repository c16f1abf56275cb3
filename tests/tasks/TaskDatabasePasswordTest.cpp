/*
 * Checks how `TaskDatabasePassword` picks the database password from a settings file. A value
 * under the database section is used. A missing file, section or key, or an empty value, gives the
 * built-in password. UTF-8, UTF-8 with BOM, UTF-16LE and GB18030 files all work. Each
 * parameterised case writes the file bytes, reads the password and checks that the file was
 * neither created nor altered. A last test stores a password in a UTF-8 settings file and opens a
 * database created with that same password.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/TempDir.h"
#include "platform/TextCodec.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

struct PasswordCase {
    const char* label;
    std::optional<std::string> file;  // UTF-8 content stored as GBK unless raw; nullopt: no file
    std::optional<std::string> expected;  // nullopt: the built-in one
    bool raw = false;
};

std::ostream& operator<<(std::ostream& os, const PasswordCase& c)
{
    return os << c.label;
}

class PasswordSetting : public ::testing::TestWithParam<PasswordCase> {
protected:
    test::TempDir temp_{"vornix-key"};
    const fs::path dir_ = temp_.Dir();
};

TEST_P(PasswordSetting, FromTheFileOrBuiltIn)
{
    const fs::path file = dir_ / "Vornix时间.ini";
    std::string before;
    if (GetParam().file) {
        // Raw cases are written byte for byte, so encodings other than GB18030 reach the reader
        // unchanged. The other cases are converted from UTF-8 to GB18030 first.
        before = GetParam().raw ? *GetParam().file : Utf8ToGb18030(*GetParam().file);
        test::WriteFileBytes(file, before);
    }
    // A path that does not exist yields the built-in password, which serves as the expected value
    // for every case whose `expected` is nullopt.
    const std::string builtIn = TaskDatabasePassword(dir_ / "none.ini");
    // The built-in password is 21 GBK bytes long, the same length as `kKey`.
    EXPECT_EQ(GbkLength(builtIn), 21u);

    const std::string password = TaskDatabasePassword(file);
    // For example, "quoted_blanks" expects the quotes to be stripped and the inner spaces kept,
    // and "empty_keeps_built_in" expects an empty value to fall back rather than give an empty
    // password.
    EXPECT_EQ(password, GetParam().expected.value_or(builtIn));

    // Read only: the file is neither created nor changed.
    ASSERT_EQ(fs::exists(file), GetParam().file.has_value());
    if (GetParam().file) {
        EXPECT_EQ(test::ReadFileBytes(file), before);
    }
}

// The cases cover a missing file, a different section, a set value, a quoted value with blanks, an
// empty value and the key under another section. The raw cases cover UTF-8, UTF-8 with BOM and
// UTF-16LE with BOM.
INSTANTIATE_TEST_SUITE_P(
    Files, PasswordSetting,
    ::testing::Values(PasswordCase{"no_file", std::nullopt, std::nullopt},
                      PasswordCase{"no_section", "[查找表项]\r\n引擎=1\r\n", std::nullopt},
                      PasswordCase{"set", "[数据库]\r\n密码=我的库密码123\r\n", "我的库密码123"},
                      PasswordCase{"quoted_blanks", "[数据库]\r\n密码=\" ab \"\r\n", " ab "},
                      PasswordCase{"empty_keeps_built_in", "[数据库]\r\n密码=\r\n", std::nullopt},
                      PasswordCase{"other_section_only", "[其他]\r\n密码=x\r\n", std::nullopt},
                      // As an editor on Linux saves it.
                      PasswordCase{"utf8_file", "[数据库]\n密码=我的库密码€\n", "我的库密码€", true},
                      PasswordCase{"utf8_bom_file", "\xEF\xBB\xBF[数据库]\n密码=口令\n", "口令", true},
                      PasswordCase{"utf16le_file", "\xFF\xFE" + Utf8ToUtf16Le("[数据库]\r\n密码=口令\r\n"),
                                   "口令", true}),
    [](const auto& info) { return std::string(info.param.label); });

// The password a user put in a UTF-8 settings file is the one that opens the database.
TEST(PasswordFromUtf8Settings, OpensTheDatabase)
{
    test::TempDir dir("vornix-key");
    const fs::path db = dir / "Vornix时间.edb";
    {
        TaskDatabase database;
        // The inner block closes the database before the settings file is written and the file is
        // opened again.
        ASSERT_TRUE(database.Create(db, TaskFieldDefs(), "我的库密码")) << database.LastErrorText();
        ASSERT_TRUE(database.AddBlankRecord()) << database.LastErrorText();
    }
    const fs::path settings = dir / "Vornix时间.ini";
    // Plain UTF-8 with LF line ends and an unrelated section first. The password must still be
    // found under the database section.
    test::WriteFileBytes(settings, "[查找表项]\n关键字=闹钟\n\n[数据库]\n密码=我的库密码\n");

    TaskDatabase database;
    // A wrong password would make `Open` fail, so success with one record shows that the settings
    // text decoded to the same password used at creation.
    ASSERT_TRUE(database.Open(db, TaskDatabasePassword(settings))) << database.LastErrorText();
    EXPECT_EQ(database.RecordCount(), 1);
}

}  // namespace
}  // namespace vornix
