/*
 * Test fixtures shared by the task database tests: a fixed key, deterministic sample tasks, a
 * lister for `.bak` files beside a database, field layouts of any length, and a builder for
 * protected files with blank records. `Sample` and `FieldsOfCount` only build values.
 * `ProtectedFile` writes a real file through `TaskDatabase`, so tests can prepare on-disk states
 * before start-up runs.
 */
#pragma once
// Files the task database tests start from: sample tasks and protected
// files of a given layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/TempDir.h"
#include "tasks/TaskDatabase.h"

namespace vornix {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The key the tests open their databases with. Tests also search error texts to check that it
// never appears in them.
inline constexpr const char* kKey = "测试用的任务库密码ab!";  // 21 GBK bytes

// Each flag depends on a different modulus of n, so nearby numbers give distinct tasks. For
// example, Sample(4) is started, fixed-point, not looping, has time "…08:30:04" and has a close
// text because 4 % 4 == 0. Sample(3) is not started and not fixed-point, and its close text is
// empty.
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

// Only the directory's own entries are scanned, not subdirectories. The order comes from
// `directory_iterator` and is unspecified, so callers compare contents rather than positions.
inline std::vector<fs::path> Backups(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bak")
            found.push_back(e.path());
    return found;
}

// Keeps the first min(n, 10) standard fields and appends Text fields of width 20 for numbers 10
// and up. For example, n = 9 drops the last standard field, and n = 11 adds one extra field named
// with 10.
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
    // A failed ASSERT here returns only from this helper; the calling lambda or test goes on. The
    // database closes when `db` goes out of scope at the end.
    TaskDatabase db;
    ASSERT_TRUE(db.Create(path, fields, password)) << db.LastErrorText();
    for (int i = 0; i < records; ++i)
        ASSERT_TRUE(db.AddBlankRecord()) << db.LastErrorText();
}

}  // namespace vornix
