#pragma once
// A task database in a fresh folder, with its task book, for command tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tasks/TaskBook.h"
#include "tasks/TaskDatabase.h"

namespace vornix::test {

class CommandFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornix-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(OpenTaskDatabase(db_, dir_ / "Vornix时间.edb", "命令测试的密码")) << db_.LastErrorText();
        ASSERT_TRUE(book_.Load());
    }
    void TearDown() override
    {
        db_.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::vector<TimeTask> Stored() const { return db_.ReadAllTasks(); }

    std::string ReadFile(const std::filesystem::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const std::filesystem::path& p, const std::string& bytes) const
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::filesystem::path dir_;
    TaskDatabase db_;
    TaskBook book_{db_};
};

}  // namespace vornix::test
