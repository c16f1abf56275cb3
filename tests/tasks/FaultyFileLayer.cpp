/*
 * Puts a file layer in front of SQLite's default VFS that passes every call on to it, except
 * configured faults on main database files, and keeps a list of the files opened and their
 * permission bits. The constructor records the current default VFS and the fault settings in
 * namespace globals, because per-file methods such as Read receive only the file and never the
 * VFS. It then registers itself as the new default. Open lays out a small File header with the
 * real layer's file right behind it in the one block SQLite allocates, and each file method
 * forwards to that trailing file. The destructor restores the real VFS as default before
 * unregistering, and clears the globals.
 */
#include "tasks/FaultyFileLayer.h"

#include <sys/stat.h>

#include <cstddef>

namespace vornix {

namespace {

// Read reaches the fault settings through this pointer. It points at the faults_ member of the
// layer constructed most recently and is reset to null when that layer is destroyed.
FaultyFileLayer::Faults* faults = nullptr;
// The wrapped VFS, found when the layer is built. Open and every VFS-level forwarder below call
// into it with its own object, never with ours.
sqlite3_vfs* real = nullptr;

// Our file in front, the real layer's file right behind it. SQLite hands out
// 8-byte aligned memory only, so nothing here may ask for more.
struct File {
    // Must stay the first member so that the sqlite3_file pointer SQLite passes in can be cast to
    // File.
    sqlite3_file base;
    // True only for files opened with SQLITE_OPEN_MAIN_DB. Journals, WAL and temporary files pass
    // through with no fault applied.
    bool database;
};
// Real places the real file at an offset of sizeof(File). With alignment of at most 8 and a size
// that is a multiple of 8, that offset keeps the real file on an 8-byte boundary. On a 64-bit
// build, sqlite3_file holds one pointer, so File pads to 16 bytes.
static_assert(alignof(File) <= 8 && sizeof(File) % 8 == 0, "the real file behind ours must stay 8-byte aligned");

sqlite3_file* Real(sqlite3_file* f)
{
    // The real layer's file begins right after ours in the same allocation of szOsFile bytes.
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
}

bool IsDatabase(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->database;
}

// Calls the same-named method of the real file's method table on the real file. The ## before
// __VA_ARGS__ drops the trailing comma for methods that take no further arguments.
#define FORWARD(name, ...) Real(f)->pMethods->name(Real(f), ##__VA_ARGS__)

int Close(sqlite3_file* f) { return FORWARD(xClose); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    // The configured result is returned before the real read runs, so buf is left untouched and no
    // I/O happens for the main database.
    if (IsDatabase(f) && faults->readResult != SQLITE_OK)
        return faults->readResult;
    return FORWARD(xRead, buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) { return FORWARD(xWrite, buf, n, off); }
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return FORWARD(xTruncate, size); }
int Sync(sqlite3_file* f, int flags) { return FORWARD(xSync, flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return FORWARD(xFileSize, size); }
int Lock(sqlite3_file* f, int level) { return FORWARD(xLock, level); }
int Unlock(sqlite3_file* f, int level) { return FORWARD(xUnlock, level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return FORWARD(xCheckReservedLock, out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return FORWARD(xFileControl, op, arg); }
int SectorSize(sqlite3_file* f) { return FORWARD(xSectorSize); }
int DeviceCharacteristics(sqlite3_file* f) { return FORWARD(xDeviceCharacteristics); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return FORWARD(xShmMap, region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return FORWARD(xShmLock, offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { FORWARD(xShmBarrier); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return FORWARD(xShmUnmap, deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return FORWARD(xFetch, off, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return FORWARD(xUnfetch, off, p); }

#undef FORWARD

// Version 3 includes the shared-memory methods used by WAL mode and the memory-map Fetch/Unfetch
// pair, so these go through the wrapper too. The order follows the field order of
// sqlite3_io_methods.
const sqlite3_io_methods kMethods = {
    3,        Close,       Read,       Write,       Truncate,   Sync,  FileSize,
    Lock,     Unlock,      CheckReservedLock,       FileControl,       SectorSize,
    DeviceCharacteristics, ShmMap,     ShmLock,     ShmBarrier, ShmUnmap,
    Fetch,    Unfetch,
};

// The real layer's own calls, handed its own object.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return real->xFullPathname(real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { real->xDlError(real, n, out); }
// The declarator is a function returning a pointer to a function taking no arguments, matching the
// xDlSym slot.
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return real->xDlSym(real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { real->xDlClose(real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return real->xRandomness(real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return real->xSleep(real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return real->xGetLastError(real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

}  // namespace

// Passing nullptr to sqlite3_vfs_find returns the current default VFS, which becomes the layer
// everything is forwarded to.
FaultyFileLayer::FaultyFileLayer(Faults f) : faults_(f), real_(sqlite3_vfs_find(nullptr)), vfs_{}
{
    faults = &faults_;
    real = real_;
    // Version 2 covers xCurrentTimeInt64 but not the version 3 system-call hooks, which are
    // therefore left unset.
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes per open file. For example, on a 64-bit build where the
    // real layer asks for N bytes, each file gets 16 + N: our header, then the real file.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "vornix-faulty";
    // Lets the static Open find this instance from the VFS pointer it receives.
    vfs_.pAppData = this;
    vfs_.xOpen = &FaultyFileLayer::Open;
    vfs_.xDelete = Delete;
    vfs_.xAccess = Access;
    vfs_.xFullPathname = FullPathname;
    vfs_.xDlOpen = DlOpen;
    vfs_.xDlError = DlError;
    vfs_.xDlSym = DlSym;
    vfs_.xDlClose = DlClose;
    vfs_.xRandomness = Randomness;
    vfs_.xSleep = Sleep;
    vfs_.xCurrentTime = CurrentTime;
    vfs_.xGetLastError = GetLastError;
    vfs_.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 1 makes this the default, so any connection opened without naming a VFS goes through the
    // layer.
    sqlite3_vfs_register(&vfs_, 1);
}

FaultyFileLayer::~FaultyFileLayer()
{
    // The real VFS is made the default again before ours is removed, so the default is never left
    // pointing at this object once it is gone.
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
    faults = nullptr;
    real = nullptr;
}

int FaultyFileLayer::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                          int* outFlags)
{
    auto* self = static_cast<FaultyFileLayer*>(vfs->pAppData);
    auto* ours = reinterpret_cast<File*>(file);
    // Set to null before any early return. SQLite calls xClose on a file whose pMethods is
    // non-null even when the open fails, and a failed open here must not forward a close to a real
    // file that was never opened.
    ours->base.pMethods = nullptr;
    ours->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // An injected open failure returns before the real layer is asked, so no file is created or
    // touched.
    if (ours->database && self->faults_.openResult != SQLITE_OK)
        return self->faults_.openResult;
    if (ours->database && self->faults_.readOnly)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    const int rc = real->xOpen(real, name, Real(file), flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    // Our method table is installed only after the real open succeeds, so only a fully opened pair
    // is ever closed.
    ours->base.pMethods = &kMethods;
    struct stat st {};
    // Temporary files can arrive with a null name and are skipped. Every named file that exists
    // after the open is listed, including journals. The mask keeps the permission bits along with
    // setuid, setgid and sticky.
    if (name && ::stat(name, &st) == 0)
        self->opened_.push_back({name, st.st_mode & 07777});
    return SQLITE_OK;
}

}  // namespace vornix
