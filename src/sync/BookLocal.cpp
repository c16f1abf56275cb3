/*
 * Adapts the running task book to the sync's SyncLocal calls. Task reads and writes go through the
 * book, while record ids and sync state come from the database. Each method that turns a record id
 * into a row first checks that the id list and the book's rows still line up one to one.
 */
#include "sync/BookLocal.h"

#include <algorithm>

namespace vornix {

bool BookLocal::ReadTasks(std::vector<TimeTask>& tasks, std::vector<std::int64_t>& records)
{
    // Cleared first, so a false return leaves no tasks, though `records` may already hold the ids
    // read.
    tasks.clear();
    // An import under way holds the database: this sync waits for the next.
    if (book_.IsAdding() || !db_.ReadRecordIds(records) || static_cast<int>(records.size()) != book_.Count())
        return false;
    for (int row = 0; row < book_.Count(); ++row)
        tasks.push_back(book_.Task(row));
    return true;
}

int BookLocal::RowOf(std::int64_t record)
{
    std::vector<std::int64_t> ids;
    if (!db_.ReadRecordIds(ids) || static_cast<int>(ids.size()) != book_.Count())
        return -1;
    const auto at = std::find(ids.begin(), ids.end(), record);
    return at == ids.end() ? -1 : static_cast<int>(at - ids.begin());
}

LocalWrite BookLocal::ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task)
{
    const int row = RowOf(record);
    // The row must still hold the task the sync read; an edit made meanwhile is reported back, not
    // overwritten.
    if (row < 0 || book_.Task(row) != expected)
        return LocalWrite::ChangedMeanwhile;
    return book_.Replace(row, task) ? LocalWrite::Done : LocalWrite::Failed;
}

bool BookLocal::AddTask(const TimeTask& task, std::int64_t& record)
{
    std::vector<std::int64_t> ids;
    if (book_.Add(task) < 0 || !db_.ReadRecordIds(ids) || ids.empty())
        return false;
    // The added task is taken to own the last id listed after the add.
    record = ids.back();
    return true;
}

bool BookLocal::RemoveTasks(const std::vector<TaskRemoval>& tasks, std::vector<std::int64_t>& removed)
{
    removed.clear();
    std::vector<int> rows;
    for (const TaskRemoval& t : tasks) {
        const int row = RowOf(t.record);
        if (row < 0 || book_.Task(row) != t.expected)
            continue;
        rows.push_back(row);
        removed.push_back(t.record);
    }
    if (rows.empty())
        return true;
    if (!book_.Remove(rows)) {
        removed.clear();
        return false;
    }
    return true;
}

}  // namespace vornix
