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
//
// The encrypted file underneath is TaskDatabaseFile's; what start-up does with
// a file that will not open is OpenTaskDatabase's (TaskDatabaseStartup.h).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/HoldRow.h"
#include "tasks/SnoozeRow.h"
#include "tasks/SyncRow.h"
#include "tasks/TimeTask.h"

namespace vornix {

enum class FieldKind { Logical, Text };

// What a call made while an import holds the database answers.
inline constexpr char kReservedText[] = "正在导入任务，请稍后再试";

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

// Why the last open failed. Start-up moves a file aside only for Content.
enum class OpenFailure {
    None,
    Content,  // not a database under this password, damaged, or not our tables
    InUse,    // another copy of the program has the file
    Other,    // I/O, permission, a read-only file, any other error
};

class TaskDatabase {
public:
    TaskDatabase();
    ~TaskDatabase();
    TaskDatabase(const TaskDatabase&) = delete;
    TaskDatabase& operator=(const TaskDatabase&) = delete;

    // Writes a new empty database with the fields under the password (empty:
    // an unprotected file), replacing any file at the path in one step, and
    // opens it (closing any open one first).
    bool Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                std::string_view password);
    // Opens an existing file with the password and keeps every other
    // connection, in this process or another, from reading or writing it
    // until Close. False on a wrong password, a damaged file or one that is
    // not ours, and on any error reaching it; LastOpenFailure() says which.
    bool Open(const std::filesystem::path& path, std::string_view password);
    OpenFailure LastOpenFailure() const;
    void Close();
    bool IsOpen() const;
    const std::filesystem::path& Path() const;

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

    // Snoozed reminders, in a table of their own (made on the first add) that
    // the record operations never touch, so a copy that knows nothing of it
    // still opens the file. Read earliest first, at most kSnoozeMaxRows, rows
    // outside the limits skipped. Add refuses a row outside them, or one too
    // many, and sets row.id.
    bool ReadSnoozes(std::vector<SnoozeRow>& rows) const;
    bool AddSnooze(SnoozeRow& row);
    bool RemoveSnooze(std::int64_t id);

    // Holds (skips and pauses), in a table of their own keyed by record, made
    // on the first write and left alone by a copy that knows nothing of it.
    // Read in record order, one per record at most; a hold whose record went
    // is dropped with the purge that takes the record. Write replaces the
    // record's hold, or removes it when empty; it refuses a record that does
    // not exist or a schedule text past kHoldTimeMaxBytes.
    bool ReadHolds(std::vector<HoldRow>& rows) const;
    bool WriteHold(const HoldRow& row);

    // Record ids (stable while the record lives) in file order.
    bool ReadRecordIds(std::vector<std::int64_t>& ids) const;

    // The calendar sync's memory, in tables of their own (made on the first
    // write) that the record operations never touch. The address is the
    // collection the rows belong to; the token the server's last sync-token.
    bool ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) const;
    bool WriteSyncRow(const SyncRow& row);  // adds, or replaces the row of its UID
    bool RemoveSyncRow(const std::string& uid);
    bool WriteSyncMark(const std::string& address, const std::string& token);
    // Forgets every row (another collection).
    bool ClearSyncState();

    // A long append (an import) whose write does not hold up the program's
    // thread. Reserve (on that thread) sets the next records aside and gives a
    // ticket (0: refused); WriteReserved, on one other thread, appends the
    // tasks as those records in one transaction, all or none; Release, back
    // on the first thread once the write returned (or will never start), ends
    // the reservation. Until then every other call is refused and touches
    // nothing, and LastErrorText() says kReservedText: the connection has one
    // user at a time. CancelReserved makes a write not yet started refuse and
    // one under way roll back, and waits for it; a write that already
    // committed stays (WriteReserved's answer tells which).
    std::uint64_t Reserve();
    bool WriteReserved(std::uint64_t ticket, const std::vector<TimeTask>& tasks);
    void CancelReserved();
    void Release();
    bool Reserved() const;

private:
    friend bool OpenTaskDatabase(TaskDatabase&, const std::filesystem::path&, std::string_view,
                                 std::filesystem::path*);
    bool Fail(std::string text);
    // True (nothing touched) while an import holds the database.
    bool Busy() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vornix
