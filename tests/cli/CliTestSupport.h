#pragma once
// A task database in a fresh folder, with its task book, for command tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/TempDir.h"
#include "tasks/TaskBook.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix::test {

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
