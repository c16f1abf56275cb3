#pragma once
// Files the task database tests start from: a private directory, sample
// tasks, protected files of a given layout, and their bytes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/TaskDatabase.h"

namespace vornix {

namespace fs = std::filesystem;

inline constexpr const char* kKey = "测试用的任务库密码ab!";  // 21 GBK bytes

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

inline TimeTask Sample(int n)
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

inline std::vector<fs::path> Backups(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bak")
            found.push_back(e.path());
    return found;
}

inline std::string FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The task fields cut to n, or with text fields added up to n.
inline std::vector<FieldDef> FieldsOfCount(int n)
{
    std::vector<FieldDef> defs = TaskFieldDefs();
    defs.resize(static_cast<std::size_t>(std::min(n, 10)));
    for (int i = 10; i < n; ++i)
        defs.push_back({"额外" + std::to_string(i), FieldKind::Text, 20});
    return defs;
}

// A file with these fields under this password (empty: unprotected) and blank records.
inline void ProtectedFile(const fs::path& path, const std::vector<FieldDef>& fields,
                          std::string_view password, int records)
{
    TaskDatabase db;
    ASSERT_TRUE(db.Create(path, fields, password)) << db.LastErrorText();
    for (int i = 0; i < records; ++i)
        ASSERT_TRUE(db.AddBlankRecord()) << db.LastErrorText();
}

}  // namespace vornix
