#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/TextCodec.h"
#include "tasks/TaskDatabasePassword.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

struct PasswordCase {
    const char* label;
    std::optional<std::string> file;  // UTF-8 content stored as GBK; nullopt: no file
    std::optional<std::string> expected;  // nullopt: the built-in one
};

std::ostream& operator<<(std::ostream& os, const PasswordCase& c)
{
    return os << c.label;
}

class PasswordSetting : public ::testing::TestWithParam<PasswordCase> {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "vornix-key-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_P(PasswordSetting, FromTheFileOrBuiltIn)
{
    const fs::path file = dir_ / "Vornix时间.ini";
    std::string before;
    if (GetParam().file) {
        before = Utf8ToGb18030(*GetParam().file);
        std::ofstream(file, std::ios::binary) << before;
    }
    const std::string builtIn = TaskDatabasePassword(dir_ / "none.ini");
    EXPECT_EQ(GbkLength(builtIn), 21u);

    const std::string password = TaskDatabasePassword(file);
    EXPECT_EQ(password, GetParam().expected.value_or(builtIn));

    // Read only: the file is neither created nor changed.
    ASSERT_EQ(fs::exists(file), GetParam().file.has_value());
    if (GetParam().file) {
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                  before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PasswordSetting,
    ::testing::Values(PasswordCase{"no_file", std::nullopt, std::nullopt},
                      PasswordCase{"no_section", "[查找表项]\r\n引擎=1\r\n", std::nullopt},
                      PasswordCase{"set", "[数据库]\r\n密码=我的库密码123\r\n", "我的库密码123"},
                      PasswordCase{"quoted_blanks", "[数据库]\r\n密码=\" ab \"\r\n", " ab "},
                      PasswordCase{"empty_keeps_built_in", "[数据库]\r\n密码=\r\n", std::nullopt},
                      PasswordCase{"other_section_only", "[其他]\r\n密码=x\r\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornix
