#pragma once
// The local side of a sync: the tasks (addressed by record id, which stays
// while the record lives) and the sync's own rows. The command line and the
// tests sync a database directly; the running program answers these on the
// thread that owns its task list, so the list follows at once. A change made
// here meanwhile wins: a write or removal of a task that no longer holds the
// copy the sync read is not made, and the next sync looks at it again.
#include <cstdint>
#include <string>
#include <vector>

#include "tasks/SyncRow.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TimeTask.h"

namespace vornix {

enum class LocalWrite { Done, ChangedMeanwhile, Failed };

struct TaskRemoval {
    std::int64_t record = 0;
    TimeTask expected;  // the copy the sync read
};

class SyncLocal {
public:
    virtual ~SyncLocal() = default;
    virtual bool ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) = 0;
    // Tasks in list order with their record ids.
    virtual bool ReadTasks(std::vector<TimeTask>& tasks, std::vector<std::int64_t>& records) = 0;
    virtual LocalWrite ReplaceTask(std::int64_t record, const TimeTask& expected, const TimeTask& task) = 0;
    virtual bool AddTask(const TimeTask& task, std::int64_t& record) = 0;
    // Removes those that still hold their expected copy; `removed` names them.
    virtual bool RemoveTasks(const std::vector<TaskRemoval>& tasks, std::vector<std::int64_t>& removed) = 0;
    virtual bool WriteSyncRow(const SyncRow& row) = 0;
    virtual bool RemoveSyncRow(const std::string& uid) = 0;
    virtual bool WriteSyncMark(const std::string& address, const std::string& token) = 0;
    virtual bool ClearSyncState() = 0;
    virtual std::string LastErrorText() const = 0;
};

// Straight on an open database that nothing else uses meanwhile.
class DatabaseLocal final : public SyncLocal {
public:
    explicit DatabaseLocal(TaskDatabase& db) : db_(db) {}
    bool ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) override;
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
    // The 1-based record number of a record id, 0 when it is gone.
    int RecordNumber(std::int64_t record);

    TaskDatabase& db_;
};

}  // namespace vornix
