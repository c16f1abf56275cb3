/*
 * Stores the task list in an SQLite file: table records holds one row per task in columns f1..fN
 * plus a deleted mark, and side tables hold snoozes, holds and sync state. Impl owns the
 * connection, a cache of prepared statements keyed by their SQL text, the ascending list of record
 * row ids that turns 1-based record numbers into row ids, a current-record cursor and the last
 * error text. Per-record calls (GoTo, then ReadField, WriteField, ReadTask, WriteTask) act on the
 * cursor, while bulk calls (ReadAllTasks, AppendTasks, DeleteRecords then Purge) act on the whole
 * table, each write in one transaction. An import goes Reserve, then WriteReserved on another
 * thread under the writer mutex, then CancelReserved or Release; while reserved, most other calls
 * return at once.
 */
#include "tasks/TaskDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/CHandle.h"
#include "platform/TextCodec.h"
#include "tasks/NumberText.h"
#include "tasks/TaskDatabaseFile.h"

namespace vornix {

namespace fs = std::filesystem;

// Built on the first call as a function-local static and returned by reference from then on.
// Logical fields come first with width 0, text fields after them with their byte widths; callers
// take field n as entry n - 1.
const std::vector<FieldDef>& TaskFieldDefs()
{
    static const std::vector<FieldDef> defs = {
        {"启动", FieldKind::Logical, 0}, {"类型", FieldKind::Logical, 0},
        {"循环", FieldKind::Logical, 0}, {"时间", FieldKind::Text, 100},
        {"提示", FieldKind::Text, 512},  {"音频", FieldKind::Text, 512},
        {"打开", FieldKind::Text, 512},  {"访问", FieldKind::Text, 512},
        {"关闭", FieldKind::Text, 50},   {"备注", FieldKind::Text, 512},
    };
    return defs;
}

namespace {

// Left as the error text when WriteReserved finds the reservation cancelled, before it starts or
// between rows.
constexpr char kCancelledText[] = "导入已取消";

using Stmt = CHandle<sqlite3_stmt, sqlite3_finalize>;

// Names the first count record columns: ColumnList(3) gives "f1, f2, f3", and 0 gives an empty
// string, which each caller handles on its own.
std::string ColumnList(int count)
{
    std::string s;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            s += ", ";
        s += "f" + std::to_string(i);
    }
    return s;
}

// A text counts as true when it is exactly 真 or when ReadNumber reads it as a nonzero number; this
// is how a text value reaches a logical field or member.
bool LogicalOfText(std::string_view text)
{
    return text == "真" || ReadNumber(text) != 0.0;
}

// Copies the column using its byte count, so the text is not cut at an embedded NUL; a NULL column
// gives an empty string. The const_cast is needed because the sqlite3 column functions take a
// non-const statement.
std::string TextOf(const sqlite3_stmt* cst, int col)
{
    auto* st = const_cast<sqlite3_stmt*>(cst);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// Turns a task member into the FieldValue of its field number. A number outside the known fields
// gives a default FieldValue.
FieldValue TaskValue(const TimeTask& t, int field)
{
    switch (field) {
    case kFieldStarted: return FieldValue::Logical(t.started);
    case kFieldFixedPoint: return FieldValue::Logical(t.fixedPoint);
    case kFieldLoop: return FieldValue::Logical(t.loop);
    case kFieldTime: return FieldValue::Text(t.time);
    case kFieldPopup: return FieldValue::Text(t.popup);
    case kFieldAudio: return FieldValue::Text(t.audio);
    case kFieldOpen: return FieldValue::Text(t.open);
    case kFieldVisit: return FieldValue::Text(t.visit);
    case kFieldClose: return FieldValue::Text(t.close);
    case kFieldNotes: return FieldValue::Text(t.notes);
    default: return {};
    }
}

// Converts across kinds in both directions before the switch: a logical member fed a text goes
// through LogicalOfText, and a text member fed a logical gets 真 or 假. Each case then takes
// whichever of the two its member needs.
void SetTaskValue(TimeTask& t, int field, const FieldValue& v)
{
    const bool logical = v.kind == FieldKind::Logical ? v.logical : LogicalOfText(v.text);
    const std::string text = v.kind == FieldKind::Text ? v.text : (v.logical ? "真" : "假");
    switch (field) {
    case kFieldStarted: t.started = logical; break;
    case kFieldFixedPoint: t.fixedPoint = logical; break;
    case kFieldLoop: t.loop = logical; break;
    case kFieldTime: t.time = text; break;
    case kFieldPopup: t.popup = text; break;
    case kFieldAudio: t.audio = text; break;
    case kFieldOpen: t.open = text; break;
    case kFieldVisit: t.visit = text; break;
    case kFieldClose: t.close = text; break;
    case kFieldNotes: t.notes = text; break;
    default: break;
    }
}

}  // namespace

// The members are mutable so that const readers can still refill the id list, prepare statements
// into the cache and record an error text.
struct TaskDatabase::Impl {
    TaskDatabaseFile file;
    const std::vector<FieldDef>& fields = file.Fields();
    // Index n - 1 holds the row id of record n, ascending because it is read ORDER BY id;
    // ReadHolds binary-searches it. When idsValid is false it must be reread (EnsureIds) before
    // any number is mapped.
    mutable std::vector<sqlite3_int64> ids;  // row ids in file order
    mutable bool idsValid = false;
    // 1-based cursor into ids, 0 when there is none; Purge and Clear set it back to 0 because
    // record numbers shift under them.
    int current = 0;
    mutable std::string error;
    // Keyed by the exact SQL text, so statements that differ only by a field number, such as
    // SELECT f3, are separate entries.
    mutable std::unordered_map<std::string, Stmt> cache;

    // An import's reservation: set and cleared on the program's thread, read
    // by the writer under `writer`, which it holds for the whole write.
    std::atomic<bool> reserved{false};
    // Set by CancelReserved without taking `writer`, so a write under way can see it between rows
    // while it still holds the lock.
    std::atomic<bool> cancelled{false};
    std::mutex writer;
    // WriteReserved compares its ticket with this one, so a write whose reservation has ended does
    // nothing. lastTicket only counts up from 1, so a new reservation never matches an old ticket
    // and 0 stays free to mean "refused".
    std::uint64_t ticket = 0;  // the reservation in force, 0 for none
    std::uint64_t lastTicket = 0;

    sqlite3* Db() const { return file.Handle(); }

    // Const so that const readers can record why they failed.
    void Fail(std::string what) const
    {
        error = std::move(what);
    }
    // Adds SQLite's message for the connection, or 数据库没有打开 when there is none, after the given
    // context text.
    void FailDb(const std::string& what) const
    {
        error = what + "：" + (Db() ? sqlite3_errmsg(Db()) : "数据库没有打开");
    }

    // A prepared statement kept for reuse, reset and unbound.
    // Whether an older file already has the snooze table (a newer copy adds
    // it on the first snooze); nullopt, with the error set, when unreadable.
    std::optional<bool> SnoozeTablePresent(const std::string& what) const { return TablePresent("snoozes", what); }
    // Counts sqlite_master entries of that name and type. The cached statement is reset on both
    // paths so it is not left mid-step, and nullopt means the check itself failed rather than that
    // the table is absent.
    std::optional<bool> TablePresent(const std::string& table, const std::string& what) const
    {
        sqlite3_stmt* exists =
            Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
        if (!exists || sqlite3_step(exists) != SQLITE_ROW) {
            FailDb(what);
            if (exists)
                sqlite3_reset(exists);
            return std::nullopt;
        }
        const bool present = sqlite3_column_int(exists, 0) > 0;
        sqlite3_reset(exists);
        return present;
    }
    // The statement stays owned by the cache, so callers never finalize it. It comes back reset
    // with its bindings cleared, so each caller binds from scratch, and callers reset it after
    // stepping. A failed prepare caches nothing and returns null, which leaves SQLite's message
    // for FailDb.
    sqlite3_stmt* Prepare(const std::string& sql) const
    {
        auto it = cache.find(sql);
        if (it == cache.end()) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
                sqlite3_finalize(raw);
                return nullptr;
            }
            it = cache.emplace(sql, Stmt(raw)).first;
        }
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }

    // Holds whose record is gone: record ids are reused, the holds must not be.
    bool DropOrphanHolds() const
    {
        // A file that never stored a hold has no holds table; that counts as nothing to drop, and
        // the call returns true.
        const std::optional<bool> present = TablePresent("holds", "清除暂停和跳过失败");
        if (!present)
            return false;
        return !*present || Exec("DELETE FROM holds WHERE record NOT IN (SELECT id FROM records)");
    }

    // Runs one or more statements and sets no error text; callers add their own through FailDb.
    bool Exec(const char* sql) const
    {
        return sqlite3_exec(Db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Nothing of the previous file survives: the id list is marked stale and the cursor cleared,
    // so the next file starts with no current record.
    void Reset()
    {
        cache.clear();  // statements go before their connection
        file.Close();
        ids.clear();
        idsValid = false;
        current = 0;
    }

    // Reloads the id list only when it is marked stale. If a step fails, the list is emptied and
    // stays invalid, so no half-read list is ever used to map numbers.
    bool EnsureIds() const
    {
        if (idsValid)
            return true;
        ids.clear();
        sqlite3_stmt* st = Prepare("SELECT id FROM records ORDER BY id");
        if (!st) {
            FailDb("读取记录失败");
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            FailDb("读取记录失败");
            ids.clear();
            return false;
        }
        idsValid = true;
        return true;
    }

    // Checks the connection, the cursor and the id list, refreshing the list first if it is stale.
    // For example, after Purge the cursor is 0, so every per-record call fails with 没有当前记录 until
    // GoTo.
    bool HasCurrent() const
    {
        if (!Db()) {
            Fail("数据库没有打开");
            return false;
        }
        if (current < 1 || !EnsureIds() || current > static_cast<int>(ids.size())) {
            Fail("没有当前记录");
            return false;
        }
        return true;
    }

    // A value fit for the field: right kind, text within the width.
    bool Check(int field, const FieldValue& v, bool convertKind) const
    {
        // Field numbers are 1-based; 0 or anything beyond the definitions is refused with the
        // number in the message.
        if (field < 1 || field > static_cast<int>(fields.size())) {
            Fail("没有第 " + std::to_string(field) + " 个字段");
            return false;
        }
        const FieldDef& def = fields[static_cast<std::size_t>(field - 1)];
        // convertKind false (WriteField) demands the field's own kind; true (InsertTask,
        // WriteTask) lets Bind convert later.
        if (!convertKind && def.kind != v.kind) {
            Fail("字段“" + def.name + "”的类型不符");
            return false;
        }
        // Width 0 means no limit. The length is measured with GbkLength, and a logical bound for a
        // text field is measured as 真 or 假. A text measured at 120 bytes for a 100-byte field is
        // refused, with both numbers in the message.
        if (def.kind == FieldKind::Text && def.maxBytes > 0) {
            const std::string text = v.kind == FieldKind::Text ? v.text : (v.logical ? "真" : "假");
            const std::size_t len = GbkLength(text);
            if (len > static_cast<std::size_t>(def.maxBytes)) {
                Fail("字段“" + def.name + "”最多 " + std::to_string(def.maxBytes) +
                     " 字节，这段文字有 " + std::to_string(len) + " 字节，没有保存");
                return false;
            }
        }
        return true;
    }

    // Binds a value at idx in the field's own kind.
    void Bind(sqlite3_stmt* st, int idx, int field, const FieldValue& v) const
    {
        // Logical fields are always stored as integer 0 or 1, whatever the value's kind.
        // SQLITE_TRANSIENT makes SQLite copy the text, which matters because callers pass
        // TaskValue temporaries that are gone before the statement is stepped; the 真/假 literals
        // live for the whole run, so they can be static.
        const FieldDef& def = fields[static_cast<std::size_t>(field - 1)];
        if (def.kind == FieldKind::Logical) {
            const bool b = v.kind == FieldKind::Logical ? v.logical : LogicalOfText(v.text);
            sqlite3_bind_int(st, idx, b ? 1 : 0);
        } else if (v.kind == FieldKind::Text) {
            sqlite3_bind_text(st, idx, v.text.data(), static_cast<int>(v.text.size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(st, idx, v.logical ? "真" : "假", -1, SQLITE_STATIC);
        }
    }

    FieldValue Column(sqlite3_stmt* st, int col, int field) const
    {
        // A logical column that holds text is read through LogicalOfText; anything else counts as
        // true when its integer value is nonzero.
        const FieldDef& def = fields[static_cast<std::size_t>(field - 1)];
        if (def.kind == FieldKind::Logical) {
            if (sqlite3_column_type(st, col) == SQLITE_TEXT)
                return FieldValue::Logical(LogicalOfText(TextOf(st, col)));
            return FieldValue::Logical(sqlite3_column_int64(st, col) != 0);
        }
        return FieldValue::Text(TextOf(st, col));
    }

    // Stores column col into the task's field, straight when the kinds agree.
    void ReadInto(TimeTask& t, int field, sqlite3_stmt* st, int col) const
    {
        // This is the per-row path of ReadAllTasks: when the file's field kind matches the task
        // member, the value goes straight into the member with no FieldValue copies. Anything else
        // falls back to the converting Column and SetTaskValue path below.
        const FieldKind kind = fields[static_cast<std::size_t>(field - 1)].kind;
        // Relies on the task's logical members being numbered first, up to kFieldLoop.
        const bool logicalField = field <= kFieldLoop;
        if (kind == FieldKind::Logical && logicalField &&
            sqlite3_column_type(st, col) == SQLITE_INTEGER) {
            const bool v = sqlite3_column_int64(st, col) != 0;
            (field == kFieldStarted ? t.started : field == kFieldFixedPoint ? t.fixedPoint : t.loop) = v;
            return;
        }
        if (kind == FieldKind::Text && !logicalField) {
            // Ordered to match kFieldTime onward, so field - kFieldTime picks the member:
            // kFieldTime gives index 0, the time text.
            std::string* target[] = {&t.time, &t.popup, &t.audio, &t.open,
                                     &t.visit, &t.close, &t.notes};
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            const int n = sqlite3_column_bytes(st, col);
            std::string& out = *target[field - kFieldTime];
            if (p)
                out.assign(p, static_cast<std::size_t>(n));
            else
                out.clear();
            return;
        }
        SetTaskValue(t, field, Column(st, col, field));
    }

    // Runs fn inside one transaction; rolls back when it fails.
    template <typename Fn>
    bool InTransaction(const std::string& what, Fn fn)
    {
        if (!Exec("BEGIN IMMEDIATE")) {
            FailDb(what);
            return false;
        }
        if (!fn()) {
            Exec("ROLLBACK");
            idsValid = false;
            return false;
        }
        if (!Exec("COMMIT")) {
            FailDb(what);
            Exec("ROLLBACK");
            idsValid = false;
            return false;
        }
        return true;
    }

    // Every field is checked before anything is inserted, so a single over-long text refuses the
    // whole task. With m = 3 the SQL is "INSERT INTO records (f1, f2, f3) VALUES (?, ?, ?)", which
    // the cache reuses for each task of a batch.
    bool InsertTask(const TimeTask& task)
    {
        const int n = static_cast<int>(fields.size());
        // Only fields that both the file and the task have are written; other columns of the file
        // keep their table defaults.
        const int m = std::min(n, kTaskFieldCount);
        for (int f = 1; f <= m; ++f)
            if (!Check(f, TaskValue(task, f), true))
                return false;
        std::string sql = "INSERT INTO records (" + ColumnList(m) + ") VALUES (";
        for (int f = 1; f <= m; ++f)
            sql += f > 1 ? ", ?" : "?";
        sql += ")";
        // With no columns the list form would read "()", so the default-values form is used
        // instead.
        if (m == 0)
            sql = "INSERT INTO records DEFAULT VALUES";
        sqlite3_stmt* st = Prepare(sql);
        if (!st) {
            FailDb("添加记录失败");
            return false;
        }
        for (int f = 1; f <= m; ++f)
            Bind(st, f, f, TaskValue(task, f));
        if (sqlite3_step(st) != SQLITE_DONE) {
            FailDb("添加记录失败");
            sqlite3_reset(st);
            return false;
        }
        sqlite3_reset(st);
        // Keeps a valid id list in step without rereading it; if the surrounding transaction then
        // rolls back, InTransaction marks the list stale.
        if (idsValid)
            ids.push_back(sqlite3_last_insert_rowid(Db()));
        return true;
    }
};

TaskDatabase::TaskDatabase() : impl_(std::make_unique<Impl>()) {}
// A reservation still in force is ended first: the cancel mark is set, then CancelReserved waits
// for a write under way, so none is still running when Impl goes.
TaskDatabase::~TaskDatabase()
{
    if (Busy()) {
        CancelReserved();
        Release();
    }
}

bool TaskDatabase::Create(const fs::path& path, const std::vector<FieldDef>& fields,
                          std::string_view password)
{
    // While reserved this returns false without setting a text; LastErrorText gives kReservedText
    // meanwhile. Reset closes the previous file first, so after a failed Create no file is open.
    if (Busy())
        return false;
    impl_->Reset();
    if (!impl_->file.Create(path, fields, password))
        return Fail(impl_->file.ErrorText());
    impl_->error.clear();
    return true;
}

bool TaskDatabase::Open(const fs::path& path, std::string_view password)
{
    if (Busy())
        return false;
    impl_->Reset();
    // As with Create, the old file is closed before the new one is tried, so a failed Open leaves
    // no file open.
    if (!impl_->file.Open(path, password))
        return Fail(impl_->file.ErrorText());
    impl_->error.clear();
    return true;
}

OpenFailure TaskDatabase::LastOpenFailure() const
{
    return impl_->file.Failure();
}

// Returns false so callers can write `return Fail(...)`.
bool TaskDatabase::Fail(std::string text)
{
    impl_->Fail(std::move(text));
    return false;
}

void TaskDatabase::Close()
{
    // A running write is cancelled and waited for, and the reservation released, before the
    // connection goes.
    if (Busy()) {
        CancelReserved();
        Release();
    }
    impl_->Reset();
}

bool TaskDatabase::IsOpen() const
{
    return impl_->Db() != nullptr;
}

const fs::path& TaskDatabase::Path() const
{
    return impl_->file.Path();
}

int TaskDatabase::FieldCount() const
{
    return static_cast<int>(impl_->fields.size());
}

const std::vector<FieldDef>& TaskDatabase::Fields() const
{
    return impl_->fields;
}

int TaskDatabase::RecordCount() const
{
    // Also 0 when reserved, closed or unreadable. Records that are marked deleted but not yet
    // purged are still counted.
    if (Busy())
        return 0;
    if (!impl_->Db() || !impl_->EnsureIds())
        return 0;
    return static_cast<int>(impl_->ids.size());
}

bool TaskDatabase::GoTo(int record)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    if (!impl_->EnsureIds())
        return false;
    // Record numbers are positions in id order: with ids {4, 9, 12}, GoTo(2) addresses row id 9,
    // and GoTo(4) is refused.
    if (record < 1 || record > static_cast<int>(impl_->ids.size())) {
        impl_->Fail("没有第 " + std::to_string(record) + " 条记录");
        return false;
    }
    impl_->current = record;
    return true;
}

int TaskDatabase::CurrentRecord() const
{
    return impl_->current;
}

bool TaskDatabase::AddBlankRecord()
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    // The list is made valid first so that the push_back below extends a complete list; the new
    // record becomes current as the last one.
    if (!impl_->EnsureIds())
        return false;
    sqlite3_stmt* st = impl_->Prepare("INSERT INTO records DEFAULT VALUES");
    if (!st || sqlite3_step(st) != SQLITE_DONE) {
        impl_->FailDb("添加记录失败");
        if (st)
            sqlite3_reset(st);
        return false;
    }
    sqlite3_reset(st);
    impl_->ids.push_back(sqlite3_last_insert_rowid(impl_->Db()));
    impl_->current = static_cast<int>(impl_->ids.size());
    return true;
}

FieldValue TaskDatabase::ReadField(int field) const
{
    if (Busy())
        return {};
    if (field < 1 || field > FieldCount()) {
        impl_->Fail("没有第 " + std::to_string(field) + " 个字段");
        return {};
    }
    const FieldDef& def = impl_->fields[static_cast<std::size_t>(field - 1)];
    // On any later failure the caller gets a blank value of the field's own kind; an out-of-range
    // field gets a default FieldValue instead.
    FieldValue empty;
    empty.kind = def.kind;
    if (!impl_->HasCurrent())
        return empty;
    sqlite3_stmt* st =
        impl_->Prepare("SELECT f" + std::to_string(field) + " FROM records WHERE id = ?");
    if (!st) {
        impl_->FailDb("读取字段失败");
        return empty;
    }
    sqlite3_bind_int64(st, 1, impl_->ids[static_cast<std::size_t>(impl_->current - 1)]);
    FieldValue v = empty;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = impl_->Column(st, 0, field);
    else
        impl_->FailDb("读取字段失败");
    sqlite3_reset(st);
    return v;
}

bool TaskDatabase::WriteField(int field, const FieldValue& value)
{
    if (Busy())
        return false;
    // Unlike WriteTask, the value must already have the field's kind (convertKind false).
    if (!impl_->HasCurrent() || !impl_->Check(field, value, false))
        return false;
    sqlite3_stmt* st =
        impl_->Prepare("UPDATE records SET f" + std::to_string(field) + " = ? WHERE id = ?");
    if (!st) {
        impl_->FailDb("保存字段失败");
        return false;
    }
    impl_->Bind(st, 1, field, value);
    sqlite3_bind_int64(st, 2, impl_->ids[static_cast<std::size_t>(impl_->current - 1)]);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        impl_->FailDb("保存字段失败");
    sqlite3_reset(st);
    return ok;
}

bool TaskDatabase::Delete()
{
    if (Busy())
        return false;
    if (!impl_->HasCurrent())
        return false;
    // Only marks the record; it stays in the table and in the id list until Purge, so record
    // numbers do not shift yet.
    return DeleteRecords({impl_->current});
}

bool TaskDatabase::IsDeleted() const
{
    if (Busy())
        return false;
    if (!impl_->HasCurrent())
        return false;
    sqlite3_stmt* st = impl_->Prepare("SELECT deleted FROM records WHERE id = ?");
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, impl_->ids[static_cast<std::size_t>(impl_->current - 1)]);
    // False also when the read fails.
    const bool deleted = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    sqlite3_reset(st);
    return deleted;
}

bool TaskDatabase::DeleteRecords(const std::vector<int>& records)
{
    if (Busy())
        return false;
    if (!impl_->Db() || !impl_->EnsureIds())
        return false;
    const int count = static_cast<int>(impl_->ids.size());
    // Every number is checked before anything is written, so one bad number marks nothing. A
    // duplicate number just marks the same row twice.
    for (int r : records) {
        if (r < 1 || r > count) {
            impl_->Fail("没有第 " + std::to_string(r) + " 条记录");
            return false;
        }
    }
    return impl_->InTransaction("删除记录失败", [&] {
        sqlite3_stmt* st = impl_->Prepare("UPDATE records SET deleted = 1 WHERE id = ?");
        if (!st) {
            impl_->FailDb("删除记录失败");
            return false;
        }
        for (int r : records) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, impl_->ids[static_cast<std::size_t>(r - 1)]);
            if (sqlite3_step(st) != SQLITE_DONE) {
                impl_->FailDb("删除记录失败");
                sqlite3_reset(st);
                return false;
            }
        }
        sqlite3_reset(st);
        return true;
    });
}

// Record numbers shift after this: with ids {4, 9, 12} and 9 marked, record 2 becomes row id 12.
// That is why the id list is marked stale and the cursor cleared whether or not the purge
// succeeded.
bool TaskDatabase::Purge()
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    sqlite3_stmt* st = impl_->Prepare("DELETE FROM records WHERE deleted <> 0");
    bool ok = st && sqlite3_step(st) == SQLITE_DONE;
    if (st)
        sqlite3_reset(st);
    // Runs after the delete so that holds of the purged records go too, before any new record can
    // take their ids.
    ok = ok && impl_->DropOrphanHolds();
    if (!ok)
        impl_->FailDb("清除已删除的记录失败");
    impl_->idsValid = false;
    impl_->current = 0;
    return ok;
}

bool TaskDatabase::Clear()
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    // Every record goes whatever its mark, and with them every hold, since no hold then has a
    // record.
    const bool ok = impl_->Exec("DELETE FROM records") && impl_->DropOrphanHolds();
    if (!ok)
        impl_->FailDb("清空记录失败");
    impl_->idsValid = false;
    impl_->current = 0;
    return ok;
}

std::string TaskDatabase::LastErrorText() const
{
    // The writer may be setting the error meanwhile: it is read once the import is over.
    if (Busy())
        return kReservedText;
    return impl_->error;
}

bool TaskDatabase::Busy() const
{
    // Busy and Reserved both read the same flag.
    return impl_->reserved.load();
}

bool TaskDatabase::Reserved() const
{
    return Busy();
}

std::uint64_t TaskDatabase::Reserve()
{
    // Returns 0, never a valid ticket, when a reservation is already in force or no file is open.
    if (Busy())
        return 0;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return 0;
    }
    // Taken so that a new ticket is not handed out while a writer still holds the lock. cancelled
    // is cleared before reserved is set, so the new reservation starts uncancelled.
    std::lock_guard lock(impl_->writer);
    impl_->ticket = ++impl_->lastTicket;
    impl_->cancelled = false;
    impl_->reserved = true;
    return impl_->ticket;
}

bool TaskDatabase::WriteReserved(std::uint64_t ticket, const std::vector<TimeTask>& tasks)
{
    // Held for the whole write, so CancelReserved, Release, Close and the destructor wait for it.
    // This call does not check Busy: a matching ticket is what allows the write.
    std::lock_guard lock(impl_->writer);
    // A write whose reservation has ended touches nothing: the database may
    // be in use again (or closed) by now.
    if (ticket == 0 || ticket != impl_->ticket)
        return false;
    if (impl_->cancelled) {
        impl_->Fail(kCancelledText);
        return false;
    }
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    if (!impl_->EnsureIds())
        return false;
    // The cancel mark is read every 256 rows (at rows 0, 256, 512, ...); a cancel that arrives
    // during row 300 is seen at row 512, and the rollback then undoes all rows.
    constexpr std::size_t kCancelCheckRows = 256;
    const bool ok = impl_->InTransaction("添加记录失败", [&] {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (i % kCancelCheckRows == 0 && impl_->cancelled) {
                impl_->Fail(kCancelledText);
                return false;
            }
            if (!impl_->InsertTask(tasks[i]))
                return false;
        }
        return true;
    });
    // On success the cursor moves to the last record. InsertTask kept a valid list in step, so
    // this EnsureIds rereads only if the list was stale.
    if (ok && !tasks.empty() && impl_->EnsureIds())
        impl_->current = static_cast<int>(impl_->ids.size());
    return ok;
}

void TaskDatabase::CancelReserved()
{
    // The mark is set outside the lock so a write under way can see it; taking the lock then waits
    // until that write has returned, and the lock is released at once.
    impl_->cancelled = true;
    // Waits for a write under way; it sees the mark within a few hundred rows.
    std::lock_guard lock(impl_->writer);
}

void TaskDatabase::Release()
{
    // After this the old ticket matches nothing, so a WriteReserved that comes late with it does
    // nothing.
    std::lock_guard lock(impl_->writer);
    impl_->ticket = 0;
    impl_->cancelled = false;
    impl_->reserved = false;
}

TimeTask TaskDatabase::ReadTask() const
{
    if (Busy())
        return {};
    TimeTask task;
    if (!impl_->HasCurrent())
        return task;
    // Reads as many columns as both the file and the task have, through the converting path.
    // Members not read keep TimeTask's defaults, and on failure those defaults come back with the
    // error set.
    const int m = std::min(FieldCount(), kTaskFieldCount);
    if (m == 0)
        return task;
    sqlite3_stmt* st = impl_->Prepare("SELECT " + ColumnList(m) + " FROM records WHERE id = ?");
    if (!st) {
        impl_->FailDb("读取记录失败");
        return task;
    }
    sqlite3_bind_int64(st, 1, impl_->ids[static_cast<std::size_t>(impl_->current - 1)]);
    if (sqlite3_step(st) == SQLITE_ROW) {
        for (int f = 1; f <= m; ++f)
            SetTaskValue(task, f, impl_->Column(st, f - 1, f));
    } else {
        impl_->FailDb("读取记录失败");
    }
    sqlite3_reset(st);
    return task;
}

bool TaskDatabase::WriteTask(const TimeTask& task)
{
    if (Busy())
        return false;
    if (!impl_->HasCurrent())
        return false;
    const int m = std::min(FieldCount(), kTaskFieldCount);
    // All checks come before the update, so a refused task changes nothing. Logicals may be bound
    // into text fields as 真 or 假.
    for (int f = 1; f <= m; ++f)
        if (!impl_->Check(f, TaskValue(task, f), true))
            return false;
    // A file with no fields has nothing to store, so the write counts as done.
    if (m == 0)
        return true;
    std::string sql = "UPDATE records SET ";
    // With m = 3 the SQL is "UPDATE records SET f1 = ?, f2 = ?, f3 = ? WHERE id = ?", and the id
    // is bound at m + 1 = 4.
    for (int f = 1; f <= m; ++f)
        sql += (f > 1 ? ", f" : "f") + std::to_string(f) + " = ?";
    sql += " WHERE id = ?";
    sqlite3_stmt* st = impl_->Prepare(sql);
    if (!st) {
        impl_->FailDb("保存记录失败");
        return false;
    }
    for (int f = 1; f <= m; ++f)
        impl_->Bind(st, f, f, TaskValue(task, f));
    sqlite3_bind_int64(st, m + 1, impl_->ids[static_cast<std::size_t>(impl_->current - 1)]);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        impl_->FailDb("保存记录失败");
    sqlite3_reset(st);
    return ok;
}

std::vector<TimeTask> TaskDatabase::ReadAllTasks() const
{
    std::vector<TimeTask> tasks;
    // A failure looks like an empty list here; only LastErrorText tells them apart.
    ReadAllTasks(tasks);
    return tasks;
}

bool TaskDatabase::ReadAllTasks(std::vector<TimeTask>& tasks) const
{
    tasks.clear();
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    const int m = std::min(FieldCount(), kTaskFieldCount);
    // Column 0 is the row id, so field f is read from column f.
    const std::string sql = "SELECT id" + std::string(m > 0 ? ", " : "") + ColumnList(m) +
                            " FROM records ORDER BY id";
    sqlite3_stmt* st = impl_->Prepare(sql);
    if (!st) {
        impl_->FailDb("读取记录失败");
        return false;
    }
    std::vector<sqlite3_int64> ids;
    // A valid old list gives the row count in advance, so both vectors are sized once.
    if (impl_->idsValid) {
        ids.reserve(impl_->ids.size());
        tasks.reserve(impl_->ids.size());
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(st, 0));
        TimeTask& t = tasks.emplace_back();
        for (int f = 1; f <= m; ++f)
            impl_->ReadInto(t, f, st, f);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        impl_->FailDb("读取记录失败");
        tasks.clear();
        return false;
    }
    // The id list is rebuilt from the same read as the tasks, so task i and record i + 1 match. On
    // failure the old list is left as it was.
    impl_->ids = std::move(ids);
    impl_->idsValid = true;
    return true;
}

bool TaskDatabase::AppendTask(const TimeTask& task)
{
    return AppendTasks({task});
}

bool TaskDatabase::AppendTasks(const std::vector<TimeTask>& tasks)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    if (!impl_->EnsureIds())
        return false;
    // All tasks or none in one transaction. An empty list commits an empty transaction and leaves
    // the cursor where it was.
    const bool ok = impl_->InTransaction("添加记录失败", [&] {
        for (const TimeTask& t : tasks)
            if (!impl_->InsertTask(t))
                return false;
        return true;
    });
    if (ok && impl_->EnsureIds() && !impl_->ids.empty() && !tasks.empty())
        impl_->current = static_cast<int>(impl_->ids.size());
    return ok;
}

namespace {

// The order fixes the column indexes ReadSnoozes reads, 0 (id) through 5 (notes).
constexpr const char* kSnoozeColumns = "id, due, minutes, text, audio, notes";

// Copies by byte count, like TextOf; a NULL column gives an empty string.
std::string ColumnText(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column)))
                : std::string();
}

}  // namespace

bool TaskDatabase::ReadSnoozes(std::vector<SnoozeRow>& rows) const
{
    rows.clear();
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    const std::optional<bool> present = impl_->SnoozeTablePresent("读取稍后提醒失败");
    if (!present)
        return false;
    // A file with no snoozes table has no snoozes, which is a success.
    if (!*present)
        return true;
    // Lengths are checked before a text is copied: the file may come from anywhere.
    const std::string limit = std::to_string(kSnoozeTextMaxBytes);
    // Over-long rows are filtered in SQL before any text is copied. Rows come earliest due first,
    // with the id breaking ties, and at most kSnoozeMaxRows of them.
    sqlite3_stmt* st = impl_->Prepare(
        std::string("SELECT ") + kSnoozeColumns + " FROM snoozes WHERE length(CAST(text AS BLOB)) <= " +
        limit + " AND length(CAST(audio AS BLOB)) <= " + limit +
        " AND length(CAST(notes AS BLOB)) <= " + limit + " ORDER BY due, id LIMIT " +
        std::to_string(kSnoozeMaxRows));
    if (!st) {
        impl_->FailDb("读取稍后提醒失败");
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SnoozeRow row;
        row.id = sqlite3_column_int64(st, 0);
        row.due = sqlite3_column_double(st, 1);
        const sqlite3_int64 minutes = sqlite3_column_int64(st, 2);
        // A minutes value outside 0..kSnoozeMaxMinutes becomes 0; rows that SnoozeRowAcceptable
        // still rejects are dropped without an error.
        row.minutes = minutes >= 0 && minutes <= kSnoozeMaxMinutes ? static_cast<int>(minutes) : 0;
        row.text = ColumnText(st, 3);
        row.audio = ColumnText(st, 4);
        row.notes = ColumnText(st, 5);
        if (SnoozeRowAcceptable(row))
            rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        impl_->FailDb("读取稍后提醒失败");
        rows.clear();
        return false;
    }
    return true;
}

bool TaskDatabase::AddSnooze(SnoozeRow& row)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    if (!SnoozeRowAcceptable(row)) {
        impl_->Fail("稍后提醒的时间或文字超出范围");
        return false;
    }
    sqlite3_int64 id = 0;
    const auto failed = [&] {
        impl_->FailDb("保存稍后提醒失败");
        return false;
    };
    // The table is created on first use inside the same transaction, and the count is read there
    // too, so the row limit holds against the rows actually present.
    const bool ok = impl_->InTransaction("保存稍后提醒失败", [&] {
        if (!impl_->Exec("CREATE TABLE IF NOT EXISTS snoozes (id INTEGER PRIMARY KEY, "
                         "due REAL NOT NULL, minutes INTEGER NOT NULL, text TEXT NOT NULL, "
                         "audio TEXT NOT NULL, notes TEXT NOT NULL)"))
            return failed();
        sqlite3_stmt* count = impl_->Prepare("SELECT count(*) FROM snoozes");
        if (!count || sqlite3_step(count) != SQLITE_ROW) {
            if (count)
                sqlite3_reset(count);
            return failed();
        }
        const sqlite3_int64 n = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        // At kSnoozeMaxRows rows the insert is refused with 稍后提醒太多了, and nothing is written.
        if (n >= kSnoozeMaxRows) {
            impl_->Fail("稍后提醒太多了");
            return false;
        }
        sqlite3_stmt* st = impl_->Prepare(
            "INSERT INTO snoozes (due, minutes, text, audio, notes) VALUES (?, ?, ?, ?, ?)");
        if (!st)
            return failed();
        sqlite3_bind_double(st, 1, row.due);
        sqlite3_bind_int(st, 2, row.minutes);
        sqlite3_bind_text(st, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, row.audio.data(), static_cast<int>(row.audio.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, row.notes.data(), static_cast<int>(row.notes.size()), SQLITE_TRANSIENT);
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        if (!done)
            return failed();
        id = sqlite3_last_insert_rowid(impl_->Db());
        return true;
    });
    if (!ok)
        return false;
    // The row gets its id only after the commit, so a rolled-back insert leaves its id unchanged.
    row.id = id;
    return true;
}

bool TaskDatabase::RemoveSnooze(std::int64_t id)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    const std::optional<bool> present = impl_->SnoozeTablePresent("删除稍后提醒失败");
    if (!present)
        return false;
    // No table means nothing to remove, which counts as success; an id that does not exist also
    // succeeds, because DELETE touches no row.
    if (!*present)
        return true;
    return impl_->InTransaction("删除稍后提醒失败", [&] {
        sqlite3_stmt* st = impl_->Prepare("DELETE FROM snoozes WHERE id = ?");
        if (!st)
            return false;
        sqlite3_bind_int64(st, 1, id);
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return done;
    });
}

namespace {

// A NULL column stands for "none", which the task side spells INT64_MIN; BindHold maps it back the
// other way.
std::int64_t HoldColumn(sqlite3_stmt* st, int column)
{
    return sqlite3_column_type(st, column) == SQLITE_NULL ? INT64_MIN : sqlite3_column_int64(st, column);
}

void BindHold(sqlite3_stmt* st, int column, std::int64_t value)
{
    if (value == INT64_MIN)
        sqlite3_bind_null(st, column);
    else
        sqlite3_bind_int64(st, column, value);
}

}  // namespace

bool TaskDatabase::ReadHolds(std::vector<HoldRow>& rows) const
{
    rows.clear();
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    const std::optional<bool> present = impl_->TablePresent("holds", "读取暂停和跳过失败");
    if (!present)
        return false;
    if (!*present)
        return true;
    // The id list is needed to turn each hold's row id into a record number.
    if (!impl_->EnsureIds())
        return false;
    // Lengths are checked before a text is copied: the file may come from anywhere.
    sqlite3_stmt* st = impl_->Prepare(
        "SELECT h.record, h.time, h.skipped_through, h.paused_until FROM holds h JOIN records r ON r.id = h.record "
        "WHERE length(CAST(h.time AS BLOB)) <= " + std::to_string(kHoldTimeMaxBytes) + " ORDER BY h.record");
    if (!st) {
        impl_->FailDb("读取暂停和跳过失败");
        return false;
    }
    const std::vector<sqlite3_int64>& ids = impl_->ids;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(st, 0);
        // Needs ids to be ascending. With ids {4, 9, 12}, a hold on row id 9 becomes record 2; a
        // row id missing from the list is skipped.
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        if (it == ids.end() || *it != id)
            continue;
        HoldRow row;
        row.record = static_cast<int>(it - ids.begin()) + 1;
        row.time = ColumnText(st, 1);
        row.skippedThrough = HoldColumn(st, 2);
        row.pausedUntil = HoldColumn(st, 3);
        // A hold that holds nothing is not returned.
        if (!row.Empty())
            rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        impl_->FailDb("读取暂停和跳过失败");
        rows.clear();
        return false;
    }
    return true;
}

bool TaskDatabase::WriteHold(const HoldRow& row)
{
    if (Busy())
        return false;
    if (!impl_->Db() || !impl_->EnsureIds()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    if (row.record < 1 || row.record > static_cast<int>(impl_->ids.size())) {
        impl_->Fail("没有第 " + std::to_string(row.record) + " 条记录");
        return false;
    }
    if (row.time.size() > kHoldTimeMaxBytes) {
        impl_->Fail("暂停和跳过的时间文字太长");
        return false;
    }
    // The hold is keyed by row id (the primary key of holds), so each record has at most one hold,
    // and Purge can drop the holds of removed ids.
    const sqlite3_int64 id = impl_->ids[static_cast<std::size_t>(row.record - 1)];
    const auto failed = [&] {
        impl_->FailDb("保存暂停和跳过失败");
        return false;
    };
    return impl_->InTransaction("保存暂停和跳过失败", [&] {
        if (!impl_->Exec("CREATE TABLE IF NOT EXISTS holds (record INTEGER PRIMARY KEY, time TEXT NOT NULL, "
                         "skipped_through INTEGER, paused_until INTEGER)"))
            return failed();
        // An empty hold deletes the stored one; any other hold replaces it in full.
        sqlite3_stmt* st = impl_->Prepare(row.Empty() ? "DELETE FROM holds WHERE record = ?"
                                                      : "INSERT OR REPLACE INTO holds (record, time, skipped_through, "
                                                        "paused_until) VALUES (?, ?, ?, ?)");
        if (!st)
            return failed();
        sqlite3_bind_int64(st, 1, id);
        if (!row.Empty()) {
            sqlite3_bind_text(st, 2, row.time.data(), static_cast<int>(row.time.size()), SQLITE_TRANSIENT);
            BindHold(st, 3, row.skippedThrough);
            BindHold(st, 4, row.pausedUntil);
        }
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        // failed() sets the error text and returns false, and only runs when the step failed.
        return done || failed();
    });
}

bool TaskDatabase::ReadRecordIds(std::vector<std::int64_t>& ids) const
{
    ids.clear();
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    // Forces a reread, so the caller gets the ids as they are in the file now, not the cached
    // list.
    impl_->idsValid = false;
    if (!impl_->EnsureIds())
        return false;
    ids.assign(impl_->ids.begin(), impl_->ids.end());
    return true;
}

namespace {

// The order fixes both the bind indexes 1..15 in WriteSyncRow and the read columns 0..14 in
// ReadSyncState.
constexpr const char* kSyncColumns =
    "uid, record, href, etag, held, started, fixed, loop, time, popup, audio, open, visit, close, notes";

// Two statements in one text; sqlite3_exec runs them in turn. IF NOT EXISTS lets every writer run
// it before each write.
constexpr const char* kMakeSyncTables =
    "CREATE TABLE IF NOT EXISTS sync_items (uid TEXT PRIMARY KEY, record INTEGER NOT NULL, "
    "href TEXT NOT NULL, etag TEXT NOT NULL, held INTEGER NOT NULL, started INTEGER NOT NULL, "
    "fixed INTEGER NOT NULL, loop INTEGER NOT NULL, time TEXT NOT NULL, popup TEXT NOT NULL, "
    "audio TEXT NOT NULL, open TEXT NOT NULL, visit TEXT NOT NULL, close TEXT NOT NULL, "
    "notes TEXT NOT NULL); "
    "CREATE TABLE IF NOT EXISTS sync_marks (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

}  // namespace

bool TaskDatabase::ReadSyncState(std::vector<SyncRow>& rows, std::string& address, std::string& token) const
{
    rows.clear();
    address.clear();
    token.clear();
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    sqlite3_stmt* exists = impl_->Prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('sync_items', 'sync_marks')");
    if (!exists || sqlite3_step(exists) != SQLITE_ROW) {
        impl_->FailDb("读取同步状态失败");
        if (exists)
            sqlite3_reset(exists);
        return false;
    }
    const int tables = sqlite3_column_int(exists, 0);
    sqlite3_reset(exists);
    // Unless both tables exist, the state is empty: cleared outputs and true.
    if (tables < 2)
        return true;
    // Items come back in rowid order; marks with any name other than address or token are ignored.
    sqlite3_stmt* st = impl_->Prepare(std::string("SELECT ") + kSyncColumns + " FROM sync_items ORDER BY rowid");
    if (!st) {
        impl_->FailDb("读取同步状态失败");
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SyncRow row;
        row.uid = ColumnText(st, 0);
        row.record = sqlite3_column_int64(st, 1);
        row.href = ColumnText(st, 2);
        row.etag = ColumnText(st, 3);
        row.held = sqlite3_column_int(st, 4) != 0;
        row.agreed.started = sqlite3_column_int(st, 5) != 0;
        row.agreed.fixedPoint = sqlite3_column_int(st, 6) != 0;
        row.agreed.loop = sqlite3_column_int(st, 7) != 0;
        std::string* texts[] = {&row.agreed.time, &row.agreed.popup, &row.agreed.audio, &row.agreed.open,
                                &row.agreed.visit, &row.agreed.close, &row.agreed.notes};
        for (int i = 0; i < 7; ++i)
            *texts[i] = ColumnText(st, 8 + i);
        rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        impl_->FailDb("读取同步状态失败");
        rows.clear();
        return false;
    }
    sqlite3_stmt* marks = impl_->Prepare("SELECT name, value FROM sync_marks");
    if (!marks) {
        impl_->FailDb("读取同步状态失败");
        return false;
    }
    while ((rc = sqlite3_step(marks)) == SQLITE_ROW) {
        const std::string name = ColumnText(marks, 0);
        if (name == "address")
            address = ColumnText(marks, 1);
        else if (name == "token")
            token = ColumnText(marks, 1);
    }
    sqlite3_reset(marks);
    return rc == SQLITE_DONE;
}

bool TaskDatabase::WriteSyncRow(const SyncRow& row)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    // The uid is the primary key, so writing a known uid replaces its row. REPLACE deletes the old
    // row and inserts a new one, which gets a new rowid, so that item moves to the end of
    // ReadSyncState's order.
    return impl_->InTransaction("保存同步状态失败", [&] {
        if (!impl_->Exec(kMakeSyncTables)) {
            impl_->FailDb("保存同步状态失败");
            return false;
        }
        sqlite3_stmt* st = impl_->Prepare(std::string("INSERT OR REPLACE INTO sync_items (") + kSyncColumns +
                                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!st) {
            impl_->FailDb("保存同步状态失败");
            return false;
        }
        // Binds with SQLITE_TRANSIENT, so SQLite keeps its own copy of each text.
        const auto text = [st](int i, const std::string& v) {
            sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        };
        text(1, row.uid);
        sqlite3_bind_int64(st, 2, row.record);
        text(3, row.href);
        text(4, row.etag);
        sqlite3_bind_int(st, 5, row.held ? 1 : 0);
        sqlite3_bind_int(st, 6, row.agreed.started ? 1 : 0);
        sqlite3_bind_int(st, 7, row.agreed.fixedPoint ? 1 : 0);
        sqlite3_bind_int(st, 8, row.agreed.loop ? 1 : 0);
        const std::string* texts[] = {&row.agreed.time, &row.agreed.popup, &row.agreed.audio, &row.agreed.open,
                                      &row.agreed.visit, &row.agreed.close, &row.agreed.notes};
        for (int i = 0; i < 7; ++i)
            text(9 + i, *texts[i]);
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        if (!done)
            impl_->FailDb("保存同步状态失败");
        return done;
    });
}

bool TaskDatabase::RemoveSyncRow(const std::string& uid)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    // The tables are made first, so deleting from a file without them still succeeds; a uid not
    // present also succeeds.
    return impl_->InTransaction("保存同步状态失败", [&] {
        if (!impl_->Exec(kMakeSyncTables))
            return false;
        sqlite3_stmt* st = impl_->Prepare("DELETE FROM sync_items WHERE uid = ?");
        if (!st)
            return false;
        sqlite3_bind_text(st, 1, uid.data(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return done;
    });
}

bool TaskDatabase::WriteSyncMark(const std::string& address, const std::string& token)
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    return impl_->InTransaction("保存同步状态失败", [&] {
        if (!impl_->Exec(kMakeSyncTables))
            return false;
        sqlite3_stmt* st = impl_->Prepare("INSERT OR REPLACE INTO sync_marks (name, value) VALUES (?, ?)");
        if (!st)
            return false;
        // Both marks are written in one transaction, so the address and the token are stored
        // together or not at all.
        for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"address", &address},
                                          std::pair<const char*, const std::string*>{"token", &token}}) {
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_reset(st);
                return false;
            }
        }
        sqlite3_reset(st);
        return true;
    });
}

bool TaskDatabase::ClearSyncState()
{
    if (Busy())
        return false;
    if (!impl_->Db()) {
        impl_->Fail("数据库没有打开");
        return false;
    }
    return impl_->InTransaction("保存同步状态失败", [&] {
        // Empties both tables but keeps them, so afterwards ReadSyncState finds both tables and
        // reports an empty state.
        return impl_->Exec(kMakeSyncTables) && impl_->Exec("DELETE FROM sync_items; DELETE FROM sync_marks");
    });
}

}  // namespace vornix
