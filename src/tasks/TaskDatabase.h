#pragma once
// The password-protected single-table store of all task records (SQLCipher).
// Records are numbered from 1 in file order; there is one current record.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/TimeTask.h"

namespace vornix {

enum class FieldKind { Logical, Text };

struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int maxBytes = 0;  // GBK bytes; 0 for logicals
};

struct FieldValue {
    FieldKind kind = FieldKind::Text;
    bool logical = false;
    std::string text;
};

// The ten fields of the task table, in order.
const std::vector<FieldDef>& TaskFieldDefs();

class TaskDatabase {
public:
    TaskDatabase();
    ~TaskDatabase();
    TaskDatabase(const TaskDatabase&) = delete;
    TaskDatabase& operator=(const TaskDatabase&) = delete;

    bool Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields);
    bool Open(const std::filesystem::path& path, std::string_view password);
    void Close();
    bool IsOpen() const;
    bool SetPassword(std::string_view newPassword);

    int FieldCount() const;
    int RecordCount() const;
    bool GoTo(int record);
    int CurrentRecord() const;
    bool AddBlankRecord();
    FieldValue ReadField(int field) const;
    bool WriteField(int field, const FieldValue& value);
    bool Delete();
    bool Purge();
    bool Clear();
    std::string LastErrorText() const;

    // The whole current record, and all records in file order in one read.
    TimeTask ReadTask() const;
    bool WriteTask(const TimeTask& task);
    std::vector<TimeTask> ReadAllTasks() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens the task database at start-up, creating or replacing it as needed.
// False when it can be neither opened nor created; LastErrorText() says why.
bool OpenTaskDatabase(TaskDatabase& db, const std::filesystem::path& path,
                      std::string_view password, bool fresh = false);
bool CreateTaskDatabase(TaskDatabase& db, const std::filesystem::path& path,
                        std::string_view password);

}  // namespace vornix
