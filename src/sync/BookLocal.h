#pragma once
// The running program's side of a sync: its task book (so the list and the
// scheduler follow every change at once) and the book's database for the
// sync's own rows. On the book's thread only.
#include "sync/SyncLocal.h"
#include "tasks/TaskBook.h"

namespace vornix {

class BookLocal final : public SyncLocal {
public:
    BookLocal(TaskBook& book, TaskDatabase& db) : book_(book), db_(db) {}
    bool ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) override
    {
        return db_.ReadSyncState(rows, address, token);
    }
    bool ReadTasks(std::vector<TimeTask>& tasks, std::vector<std::int64_t>& records) override;
    LocalWrite ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task) override;
    bool AddTask(const TimeTask& task, std::int64_t& record) override;
    bool RemoveTasks(const std::vector<TaskRemoval>& tasks, std::vector<std::int64_t>& removed) override;
    bool WriteSyncRow(const SyncRow& row) override { return db_.WriteSyncRow(row); }
    bool RemoveSyncRow(const std::string& uid) override { return db_.RemoveSyncRow(uid); }
    bool WriteSyncMark(const std::string& address, const std::string& token) override
    {
        return db_.WriteSyncMark(address, token);
    }
    bool ClearSyncState() override { return db_.ClearSyncState(); }
    std::string LastErrorText() const override { return db_.LastErrorText(); }

private:
    // The book's row of a record id (rows and records go in step), -1 when gone.
    int RowOf(std::int64_t record);

    TaskBook& book_;
    TaskDatabase& db_;
};

}  // namespace vornix
