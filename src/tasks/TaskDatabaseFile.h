#pragma once
// The encrypted file under the task database: writing a new one, opening one
// with its key and cipher parameters, holding it for this process alone, and
// checking that it holds the task tables. The record operations are
// TaskDatabase's; what start-up does with a file that fails is OpenTaskDatabase's.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CHandle.h"
#include "tasks/TaskDatabase.h"

namespace vornix {

class TaskDatabaseFile {
public:
    // Opens the file with the password (empty: an unprotected file) and keeps
    // every other connection, in this process or another, from reading or
    // writing it until Close. The file becomes readable by the user only.
    bool Open(const std::filesystem::path& path, std::string_view password);
    // Writes a new file with the fields under the password beside the path,
    // renames it over the path (replacing any file there) and opens it.
    bool Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                std::string_view password);
    void Close();

    sqlite3* Handle() const { return db_.get(); }
    const std::filesystem::path& Path() const { return path_; }
    const std::vector<FieldDef>& Fields() const { return fields_; }
    // Why the last Open or Create failed, and what to tell the user.
    OpenFailure Failure() const { return failure_; }
    const std::string& ErrorText() const { return error_; }

private:
    bool Fail(OpenFailure kind, const std::string& text);
    bool FailOpen(const std::filesystem::path& path, int code, const std::string& why);
    bool ReadLayout(const std::filesystem::path& path);

    CHandle<sqlite3, sqlite3_close_v2> db_;
    std::filesystem::path path_;
    std::vector<FieldDef> fields_;
    OpenFailure failure_ = OpenFailure::None;
    std::string error_;
};

}  // namespace vornix
