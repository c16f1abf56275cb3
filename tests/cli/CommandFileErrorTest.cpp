// Why a command file could not be read or written, said in the window's
// language whatever the environment's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/CommandFiles.h"
#include "fakes/TempDir.h"

namespace vornix {
namespace {

// Which of the two file calls a case exercises.
enum class Op { Read, Write };

// One failing file operation: its label, the call, a path under the test folder, and the reason
// the error text must end with.
struct FileErrorCase {
    const char* name;
    Op op;
    const char* path;  // under the test folder; "file" exists as a plain file
    const char* reason;
};
// Names the case in gtest's output instead of printing the struct's raw bytes.
void PrintTo(const FileErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandFileErrorTest : public testing::TestWithParam<FileErrorCase> {};

TEST_P(CommandFileErrorTest, ReasonInChinese)
{
    const FileErrorCase& c = GetParam();
    test::TempDir temp{"vornix-file-errors"};
    // Creates the plain file "file", so any path through it meets a component that is not a
    // folder.
    std::ofstream(temp.Dir() / "file") << "x";
    const std::filesystem::path path = temp.Dir() / c.path;
    std::string error;
    bool ok = false;
    if (c.op == Op::Read) {
        std::string out;
        // 1024 is the read limit; every read case fails on its path before size comes into it.
        ok = ReadSmallFile(path, 1024, out, error);
    } else {
        ok = WriteWholeFile(path, "data", error);
    }
    ASSERT_FALSE(ok);
    const std::string reason = c.reason;
    // Only the end of the error is compared, since it may start with other text such as the path;
    // the size check keeps substr in range.
    ASSERT_GE(error.size(), reason.size()) << error;
    EXPECT_EQ(error.substr(error.size() - reason.size()), reason) << error;
}
INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileErrorTest,
    testing::Values(FileErrorCase{"ReadMissing", Op::Read, "missing.json", "文件或文件夹不存在"},
                    FileErrorCase{"ReadBelowAFile", Op::Read, "file/inner.json", "路径中的一部分不是文件夹"},
                    FileErrorCase{"WriteIntoMissingFolder", Op::Write, "no/such/out.json", "文件或文件夹不存在"},
                    FileErrorCase{"WriteBelowAFile", Op::Write, "file/out.json", "路径中的一部分不是文件夹"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
