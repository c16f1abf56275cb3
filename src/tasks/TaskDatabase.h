#pragma once
// The password-protected single-table store of all task records (SQLCipher).
// Records are numbered from 1 in file order; there is one current record.
//
// Every write is one transaction committed with a full sync: when a call
// returns true the change is on disk and survives a crash or a power-off.
//
// Texts are UTF-8; widths count GBK bytes. A text wider than its field is
// refused (the write returns false, nothing is stored, LastErrorText names the
// field and its width) rather than cut, so nothing the user typed is lost silently.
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

    bool operator==(const FieldDef&) const = default;
};

struct FieldValue {
    FieldKind kind = FieldKind::Text;
    bool logical = false;
    std::string text;

    static FieldValue Logical(bool v) { return {FieldKind::Logical, v, {}}; }
    static FieldValue Text(std::string v) { return {FieldKind::Text, false, std::move(v)}; }
};

// The ten fields of the task table, in order.
const std::vector<FieldDef>& TaskFieldDefs();

class TaskDatabase {
public:
    TaskDatabase();
    ~TaskDatabase();
    TaskDatabase(const TaskDatabase&) = delete;
    TaskDatabase& operator=(const TaskDatabase&) = delete;

    // Creates an empty, unprotected database (closing any open one first);
    // a file already at the path is replaced. The new file is not left open.
    bool Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields);
    // Opens with the password (empty: an unprotected file). False on a wrong
    // password, a damaged file or a file that is not one of ours.
    bool Open(const std::filesystem::path& path, std::string_view password);
    void Close();
    bool IsOpen() const;
    const std::filesystem::path& Path() const;
    // Protects the open file with a new password from now on.
    bool SetPassword(std::string_view newPassword);

    // Fields of the open database (the record fields only), 0 when closed.
    int FieldCount() const;
    const std::vector<FieldDef>& Fields() const;

    // Records including those marked deleted and not yet purged.
    int RecordCount() const;
    bool GoTo(int record);
    int CurrentRecord() const;  // 0 when there is none
    bool AddBlankRecord();
    // Field numbers count from 1. A logical read of a text field is true for
    // "真" or a non-zero number; a text read of a logical field gives "真"/"假".
    FieldValue ReadField(int field) const;
    bool WriteField(int field, const FieldValue& value);
    bool Delete();
    bool IsDeleted() const;
    bool Purge();
    bool Clear();
    std::string LastErrorText() const;

    // The whole current record, and all records in file order in one read.
    TimeTask ReadTask() const;
    bool WriteTask(const TimeTask& task);
    // Empty when the read fails; the second form tells a failed read from an
    // empty table (LastErrorText() says why).
    std::vector<TimeTask> ReadAllTasks() const;
    bool ReadAllTasks(std::vector<TimeTask>& tasks) const;
    // Appends one record holding the task (one transaction) and makes it current.
    bool AppendTask(const TimeTask& task);
    // Appends many records in one transaction (imports, tests, benchmarks).
    bool AppendTasks(const std::vector<TimeTask>& tasks);
    // Marks several records deleted in one transaction.
    bool DeleteRecords(const std::vector<int>& records);

private:
    friend struct TaskDatabaseAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens the task database at start-up, creating it as needed. A file that
// cannot be read as our database with the password (wrong password, damaged,
// not ours), or whose table has other than ten fields, is moved aside to
// "<name>.<yyyyMMdd-HHmmss>.bak" beside it and a new empty database takes its
// place. False when the database can be neither opened nor created, when the
// old file cannot be moved aside, or when it cannot be opened at all (busy,
// not a regular file); LastErrorText() says why and never holds the password.
// movedAside, when given, receives the backup's path (empty if none was made).
bool OpenTaskDatabase(TaskDatabase& db, const std::filesystem::path& path,
                      std::string_view password, bool fresh = false,
                      std::filesystem::path* movedAside = nullptr);
bool CreateTaskDatabase(TaskDatabase& db, const std::filesystem::path& path,
                        std::string_view password);

}  // namespace vornix
