#include "tasks/TaskDatabaseFile.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/CHandle.h"
#include "platform/TextCodec.h"
#include "platform/SystemErrorText.h"

namespace vornix {

namespace fs = std::filesystem;

namespace {

// How long an open waits for a reader that only looks in; a copy of the
// program holds the file for its whole run, so waiting longer gains nothing.
constexpr int kBusyMilliseconds = 1000;

using Stmt = CHandle<sqlite3_stmt, sqlite3_finalize>;

Stmt Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    return Stmt(raw);
}

int Exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Only a file that does not read as a database under this key, or a damaged
// one, fails on its content; anything else says nothing about the tasks in it.
OpenFailure FailureOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return OpenFailure::Content;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpenFailure::InUse;
    default:
        return OpenFailure::Other;
    }
}

// The first number of the library's SQLCipher version ("3.4.1", "4.5.5 community").
int CipherMajorVersion(sqlite3* db)
{
    Stmt st = Prepare(db, "PRAGMA cipher_version");
    if (!st || sqlite3_step(st.get()) != SQLITE_ROW)
        return 0;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    return text ? std::atoi(text) : 0;
}

// Sets the key and the cipher parameters before the first read. Files are in
// the SQLCipher 3 format, which 3.4 (Debian 12) writes by default; 4.x reads
// it only when told so and would otherwise take every file for a foreign one.
int UseKey(sqlite3* db, std::string_view password)
{
    // The passphrase is the password's GBK bytes, as the user's settings hold them.
    const std::string key = Utf8ToGb18030(password);
    if (key.empty())
        return SQLITE_OK;
    const int rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        return rc;
    if (CipherMajorVersion(db) >= 4)
        return Exec(db, "PRAGMA cipher_compatibility = 3");
    // 3.x has no such switch. The first two are its defaults; it knows no
    // other algorithms and ignores the last two.
    return Exec(db, "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000; "
                    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1; "
                    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1");
}

// Tasks name pages, files and notes: the file, and the journal and backups
// that take its mode, are the user's alone.
void KeepPrivate(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 07700);
}

std::string ColumnName(std::size_t field)
{
    return "f" + std::to_string(field + 1);
}

}  // namespace

bool TaskDatabaseFile::Fail(OpenFailure kind, const std::string& text)
{
    db_.reset();
    path_.clear();
    fields_.clear();
    failure_ = kind;
    error_ = text;
    return false;
}

bool TaskDatabaseFile::FailOpen(const fs::path& path, int code, const std::string& why)
{
    const OpenFailure kind = FailureOf(code);
    if (kind == OpenFailure::InUse)
        return Fail(kind, "任务数据库 " + path.string() + " 正被另一个Vornix时间使用。");
    return Fail(kind, "无法打开任务数据库 " + path.string() + "：" + why);
}

void TaskDatabaseFile::Close()
{
    db_.reset();
    path_.clear();
    fields_.clear();
}

bool TaskDatabaseFile::Open(const fs::path& path, std::string_view password)
{
    Close();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return Fail(OpenFailure::Other, "无法打开任务数据库 " + path.string() + "：文件不存在");
    if (!fs::is_regular_file(status))
        return Fail(OpenFailure::Other, "无法打开任务数据库 " + path.string() + "：这不是一个文件");
    KeepPrivate(path);

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (!raw)
        return Fail(OpenFailure::Other, "无法打开任务数据库 " + path.string() + "：内存不足");
    // A file the program may not write would refuse every change the user makes.
    if (rc == SQLITE_OK && sqlite3_db_readonly(raw, "main") == 1)
        return Fail(OpenFailure::Other, "无法打开任务数据库 " + path.string() + "：文件只读，改动无法保存");
    if (rc == SQLITE_OK)
        rc = UseKey(raw, password);
    sqlite3_busy_timeout(raw, kBusyMilliseconds);
    // The lock taken by the first transaction is held until Close: no other
    // connection, here or in another process, reads or writes the file meanwhile.
    if (rc == SQLITE_OK)
        rc = Exec(raw, "PRAGMA locking_mode = EXCLUSIVE");
    // A commit is synced before it returns, and so is whatever ends its
    // journal (with EXTRA also the directory when the journal is deleted):
    // after a power cut no journal can come back and undo it.
    if (rc == SQLITE_OK)
        rc = Exec(raw, "PRAGMA synchronous = EXTRA");
    if (rc == SQLITE_OK)
        rc = Exec(raw, "BEGIN EXCLUSIVE");
    if (rc != SQLITE_OK)
        return FailOpen(path, rc, sqlite3_errmsg(raw));
    if (!ReadLayout(path))
        return false;
    rc = Exec(raw, "COMMIT");
    if (rc != SQLITE_OK)
        return FailOpen(path, rc, sqlite3_errmsg(raw));
    path_ = path;
    failure_ = OpenFailure::None;
    error_.clear();
    return true;
}

// The two tables, the field list numbered from 1, and a record table with
// exactly the listed fields after its id and deleted mark.
bool TaskDatabaseFile::ReadLayout(const fs::path& path)
{
    sqlite3* db = db_.get();
    auto failDb = [&] { return FailOpen(path, sqlite3_errcode(db), sqlite3_errmsg(db)); };
    auto notOurs = [&](const char* why) {
        return Fail(OpenFailure::Content, "无法打开任务数据库 " + path.string() + "：" + why);
    };

    Stmt tables = Prepare(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                              "AND name IN ('fields', 'records')");
    if (!tables || sqlite3_step(tables.get()) != SQLITE_ROW)
        return failDb();
    if (sqlite3_column_int(tables.get(), 0) != 2)
        return notOurs("这不是任务数据库");

    std::vector<FieldDef> fields;
    Stmt st = Prepare(db, "SELECT no, name, kind, width FROM fields ORDER BY no");
    if (!st)
        return failDb();
    int step;
    while ((step = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (sqlite3_column_int(st.get(), 0) != static_cast<int>(fields.size()) + 1)
            return notOurs("字段表已损坏");
        FieldDef def;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
        def.name = name ? name : "";
        def.kind = sqlite3_column_int(st.get(), 2) == 0 ? FieldKind::Logical : FieldKind::Text;
        def.maxBytes = sqlite3_column_int(st.get(), 3);
        fields.push_back(std::move(def));
    }
    if (step != SQLITE_DONE)
        return failDb();

    std::vector<std::string> expected = {"id", "deleted"};
    for (std::size_t i = 0; i < fields.size(); ++i)
        expected.push_back(ColumnName(i));
    std::vector<std::string> columns;
    Stmt info = Prepare(db, "PRAGMA table_info(records)");
    if (!info)
        return failDb();
    while ((step = sqlite3_step(info.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        columns.emplace_back(name ? name : "");
    }
    if (step != SQLITE_DONE)
        return failDb();
    if (columns != expected)
        return notOurs("记录表与字段表不符");
    fields_ = std::move(fields);
    return true;
}

bool TaskDatabaseFile::Create(const fs::path& path, const std::vector<FieldDef>& fields,
                              std::string_view password)
{
    Close();
    auto fail = [&](const std::string& why) {
        return Fail(OpenFailure::Other, "无法创建任务数据库 " + path.string() + "：" + why);
    };
    // Written to a new temporary beside the path, readable by the user only
    // from the start, then renamed over the path: an old file is replaced in
    // one step and a half-written one is never at the path.
    AtomicFile temp(path, 0600);
    if (!temp.IsOpen())
        return fail(SystemErrorText(temp.Error()));
    {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(temp.TemporaryPath().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        CHandle<sqlite3, sqlite3_close_v2> db(raw);  // closed before the temporary goes
        if (!raw)
            return fail("内存不足");
        std::string table =
            "CREATE TABLE records (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0";
        for (std::size_t i = 0; i < fields.size(); ++i)
            table += ", " + ColumnName(i) +
                     (fields[i].kind == FieldKind::Logical ? " INTEGER NOT NULL DEFAULT 0"
                                                           : " TEXT NOT NULL DEFAULT ''");
        table += ")";
        if (rc == SQLITE_OK)
            rc = UseKey(raw, password);
        if (rc == SQLITE_OK)
            rc = Exec(raw, "BEGIN");
        if (rc == SQLITE_OK)
            rc = Exec(raw, "CREATE TABLE fields (no INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                           "kind INTEGER NOT NULL, width INTEGER NOT NULL)");
        if (rc == SQLITE_OK)
            rc = Exec(raw, table);
        if (rc != SQLITE_OK)
            return fail(sqlite3_errmsg(raw));
        Stmt insert = Prepare(raw, "INSERT INTO fields (no, name, kind, width) VALUES (?, ?, ?, ?)");
        if (!insert)
            return fail(sqlite3_errmsg(raw));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            sqlite3_reset(insert.get());
            sqlite3_bind_int(insert.get(), 1, static_cast<int>(i + 1));
            sqlite3_bind_text(insert.get(), 2, fields[i].name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert.get(), 3, fields[i].kind == FieldKind::Logical ? 0 : 1);
            sqlite3_bind_int(insert.get(), 4, fields[i].maxBytes);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                return fail(sqlite3_errmsg(raw));
        }
        insert.reset();
        if (Exec(raw, "COMMIT") != SQLITE_OK)
            return fail(sqlite3_errmsg(raw));
    }
    if (!temp.Commit())
        return fail(SystemErrorText(temp.Error()));
    return Open(path, password);
}

}  // namespace vornix
