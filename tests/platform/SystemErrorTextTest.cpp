/*
 * Checks that SystemErrorText gives fixed Chinese wording for a handful of common errno values and
 * keeps the library's own text for everything else. Each mapped value is checked three ways: as a
 * plain int, and wrapped in a std::error_code of the generic category and of the system category.
 * The cases run through one parameterised test, and each instance is named after its ErrorCase.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>

#include "platform/SystemErrorText.h"

namespace vornix {
namespace {

struct ErrorCase {
    const char* name;
    int errnum;
    const char* text;
};
// Makes gtest print only the case name in failure output, not a byte dump of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemErrorTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(SystemErrorTextTest, CommonErrorsReadInChinese)
{
    const ErrorCase& c = GetParam();
    EXPECT_EQ(SystemErrorText(c.errnum), c.text);
    // The same errno must read the same in both categories, so the wording cannot depend on where
    // the error_code came from.
    EXPECT_EQ(SystemErrorText(std::error_code(c.errnum, std::generic_category())), c.text);
    EXPECT_EQ(SystemErrorText(std::error_code(c.errnum, std::system_category())), c.text);
}
INSTANTIATE_TEST_SUITE_P(Errors, SystemErrorTextTest,
                         testing::Values(ErrorCase{"Missing", ENOENT, "文件或文件夹不存在"},
                                         ErrorCase{"Access", EACCES, "没有权限"},
                                         ErrorCase{"NotPermitted", EPERM, "没有权限"},
                                         ErrorCase{"DiskFull", ENOSPC, "磁盘空间不足"},
                                         ErrorCase{"ReadOnly", EROFS, "只读文件系统，不能写入"},
                                         ErrorCase{"NotAFolder", ENOTDIR, "路径中的一部分不是文件夹"},
                                         ErrorCase{"Exists", EEXIST, "已经存在"},
                                         ErrorCase{"IsAFolder", EISDIR, "是一个文件夹"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemErrorText, OthersKeepTheLibraryText)
{
    EXPECT_EQ(SystemErrorText(EXDEV), std::string(std::strerror(EXDEV)));
    // An errno with no known meaning must still give some text, never an empty string.
    EXPECT_FALSE(SystemErrorText(123456).empty());
    // Another category speaks for itself.
    const std::error_code future = std::make_error_code(std::future_errc::no_state);
    // future_errc codes belong to neither errno category, so their own message() is expected
    // unchanged.
    EXPECT_EQ(SystemErrorText(future), future.message());
    EXPECT_EQ(SystemErrorText(std::error_code()), std::error_code().message());
}

}  // namespace
}  // namespace vornix
