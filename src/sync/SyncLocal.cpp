/*
 * Puts the sync's local side straight onto a TaskDatabase: record ids are turned into 1-based
 * record numbers by scanning the id list on each call, and a task is replaced or removed only
 * after re-reading it and finding the exact copy the sync read, so a change made meanwhile is left
 * as it is.
 */
#include "sync/SyncLocal.h"

#include <algorithm>

namespace vornix {

bool DatabaseLocal::ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token)
{
    return db_.ReadSyncState(rows, address, token);
}

bool DatabaseLocal::ReadTasks(std::vector<TimeTask>& tasks, std::vector<std::int64_t>& records)
{
    // Tasks and ids come from two reads and are paired by position, so a count mismatch fails the
    // whole read.
    return db_.ReadAllTasks(tasks) && db_.ReadRecordIds(records) && records.size() == tasks.size();
}

int DatabaseLocal::RecordNumber(std::int64_t record)
{
    std::vector<std::int64_t> ids;
    if (!db_.ReadRecordIds(ids))
        return 0;
    const auto at = std::find(ids.begin(), ids.end(), record);
    // With ids {7, 9, 12}, record 9 is found at index 1 and yields record number 2.
    return at == ids.end() ? 0 : static_cast<int>(at - ids.begin()) + 1;
}

LocalWrite DatabaseLocal::ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task)
{
    const int number = RecordNumber(record);
    if (number == 0 || !db_.GoTo(number))
        return LocalWrite::ChangedMeanwhile;
    if (db_.ReadTask() != expected)
        return LocalWrite::ChangedMeanwhile;
    return db_.WriteTask(task) ? LocalWrite::Done : LocalWrite::Failed;
}

bool DatabaseLocal::AddTask(const TimeTask& task, std::int64_t& record)
{
    std::vector<std::int64_t> ids;
    if (!db_.AppendTask(task) || !db_.ReadRecordIds(ids) || ids.empty())
        return false;
    // The appended task is taken to be the last record, so its id is the last in the list.
    record = ids.back();
    return true;
}

bool DatabaseLocal::RemoveTasks(const std::vector<TaskRemoval>& tasks, std::vector<std::int64_t>& removed)
{
    removed.clear();
    std::vector<int> numbers;
    for (const TaskRemoval& t : tasks) {
        const int number = RecordNumber(t.record);
        if (number == 0 || !db_.GoTo(number) || db_.ReadTask() != t.expected)
            continue;
        numbers.push_back(number);
        removed.push_back(t.record);
    }
    // No task still held its expected copy: nothing to delete, and that counts as success with
    // `removed` empty.
    if (numbers.empty())
        return true;
    if (!db_.DeleteRecords(numbers) || !db_.Purge()) {
        // On failure `removed` is emptied, so the caller treats none of them as removed.
        removed.clear();
        return false;
    }
    return true;
}

}  // namespace vornix
