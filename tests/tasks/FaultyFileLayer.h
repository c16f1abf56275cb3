#pragma once
// A file layer under SQLite for tests. While one exists it is SQLite's default:
// it passes every call on to the real layer except the faults it was given,
// and notes the name and mode of every file SQLite opens.
#include <sqlite3.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vornix {

class FaultyFileLayer {
public:
    struct Faults {
        int openResult = SQLITE_OK;  // an open of a database file answers this instead
        int readResult = SQLITE_OK;  // every read of a database file answers this
        bool readOnly = false;       // database files open read-only, like a file without write permission
    };
    struct OpenedFile {
        std::string name;
        mode_t mode = 0;
    };

    explicit FaultyFileLayer(Faults faults);
    ~FaultyFileLayer();
    FaultyFileLayer(const FaultyFileLayer&) = delete;
    FaultyFileLayer& operator=(const FaultyFileLayer&) = delete;

    const std::vector<OpenedFile>& Opened() const { return opened_; }

private:
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags);

    Faults faults_;
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_;
    std::vector<OpenedFile> opened_;
};

}  // namespace vornix
