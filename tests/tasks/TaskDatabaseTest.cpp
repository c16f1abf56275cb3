#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tasks/TaskDatabase.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "测试用的任务库密码ab!";  // 21 GBK bytes

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "vornix-db-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TimeTask Sample(int n)
{
    TimeTask t;
    t.started = n % 2 == 0;
    t.fixedPoint = n % 3 != 0;
    t.loop = n % 5 == 0;
    t.time = "每天 08:30:0" + std::to_string(n % 10);
    t.popup = "提醒 " + std::to_string(n);
    t.audio = "/music/" + std::to_string(n) + ".mp3";
    t.open = "a|b";
    t.visit = "https://example.org/" + std::to_string(n);
    t.close = n % 4 == 0 ? "关灯(关闭显示器以省电)" : "";
    t.notes = "备注" + std::to_string(n);
    return t;
}

std::vector<fs::path> Backups(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bak")
            found.push_back(e.path());
    return found;
}

class TaskDatabaseFile : public ::testing::Test {
protected:
    fs::path DbPath() const { return dir_.Path() / "Vornix时间.edb"; }

    // A protected file with the given fields and records, closed afterwards.
    void MakeFile(const std::vector<FieldDef>& fields, std::string_view password, int records)
    {
        TaskDatabase db;
        ASSERT_TRUE(db.Create(DbPath(), fields)) << db.LastErrorText();
        ASSERT_TRUE(db.Open(DbPath(), "")) << db.LastErrorText();
        ASSERT_TRUE(db.SetPassword(password)) << db.LastErrorText();
        for (int i = 0; i < records; ++i)
            ASSERT_TRUE(db.AddBlankRecord());
    }

    TempDir dir_;
};

TEST_F(TaskDatabaseFile, FirstStartCreatesAnEmptyProtectedTable)
{
    TaskDatabase db;
    fs::path moved;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey, false, &moved)) << db.LastErrorText();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(db.FieldCount(), 10);
    EXPECT_EQ(db.Fields(), TaskFieldDefs());
    EXPECT_EQ(db.RecordCount(), 0);
    db.Close();

    TaskDatabase other;
    EXPECT_FALSE(other.Open(DbPath(), ""));
    EXPECT_FALSE(other.Open(DbPath(), "别的密码"));
    EXPECT_TRUE(other.Open(DbPath(), kKey)) << other.LastErrorText();
    EXPECT_TRUE(Backups(dir_.Path()).empty());
}

TEST_F(TaskDatabaseFile, TasksSurviveReopenInFileOrder)
{
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(db.AppendTask(Sample(i))) << db.LastErrorText();
        EXPECT_EQ(db.CurrentRecord(), 5);
    }
    TaskDatabase db;
    ASSERT_TRUE(OpenTaskDatabase(db, DbPath(), kKey));
    const auto all = db.ReadAllTasks();
    ASSERT_EQ(all.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)], Sample(i));
        ASSERT_TRUE(db.GoTo(i + 1));
        EXPECT_EQ(db.ReadTask(), Sample(i));
    }
}

}  // namespace
}  // namespace vornix
