#pragma once
// A task database in a fresh folder, with its task book, for command tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fakes/TempDir.h"
#include "platform/TextCodec.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix::test {

// An error as a person reads it: valid UTF-8, no control character that could
// break the line or steer a terminal, and short whatever the input was.
inline ::testing::AssertionResult IsPlainLine(std::string_view text)
{
    if (!IsValidUtf8(text))
        return ::testing::AssertionFailure() << "not UTF-8: " << text;
    if (text.size() > 1024)
        return ::testing::AssertionFailure() << text.size() << " bytes";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7f || c1)
            return ::testing::AssertionFailure() << "control character at " << i << ": " << text;
    }
    return ::testing::AssertionSuccess();
}

class CommandFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenTaskDatabase(db_, dir_ / "Vornix时间.edb", "命令测试的密码")) << db_.LastErrorText();
        ASSERT_TRUE(book_.Load());
    }
    void TearDown() override { db_.Close(); }

    std::vector<TimeTask> Stored() const { return db_.ReadAllTasks(); }
    std::string ReadFile(const std::filesystem::path& p) const { return ReadFileBytes(p); }
    void WriteFile(const std::filesystem::path& p, const std::string& bytes) const { WriteFileBytes(p, bytes); }

    TempDir tmp_{"vornix-cli"};
    const std::filesystem::path dir_ = tmp_.Dir();
    TaskDatabase db_;
    TaskBook book_{db_};
};

}  // namespace vornix::test
