/*
 * A SQLite VFS shim that forwards every call to the real "unix" VFS, except that for writes, syncs
 * and lock acquisitions it first asks its FaultVfs whether the call should fail. Each file SQLite
 * opens through it is one block: a FaultFile followed by the real VFS's own file structure. Open
 * points FaultFile::real at that structure before the real xOpen fills it in. The io-method tables
 * mirror the real file's iVersion. Every method reaches the real file through Real and the owner
 * through FaultFile::owner, while VFS-level calls find the FaultVfs through pAppData. The
 * constructor registers the shim as the default VFS, and the destructor restores the previous
 * default.
 */
#include "FaultVfs.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace dvx::test {
namespace {

// Our file handle; the real VFS's handle follows it in the same allocation.
struct FaultFile {
    // Must stay the first member, because SQLite hands the shim a pointer to this and Of
    // reinterprets that same pointer as the whole FaultFile.
    sqlite3_file base;
    // Set by Open; this object's Intercept decides the faults for this file.
    FaultVfs* owner;
    // Points into the same allocation, just past this struct, where the real VFS's file structure
    // lives.
    sqlite3_file* real;
};

FaultFile& Of(sqlite3_file* file) { return *reinterpret_cast<FaultFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file).real; }
// pAppData holds the FaultVfs set by its constructor, so these static callbacks can reach it
// without globals.
FaultVfs& Owner(sqlite3_vfs* vfs) { return *static_cast<FaultVfs*>(vfs->pAppData); }
sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return Owner(vfs).Real(); }

// Closing only forwards; the block itself was allocated by SQLite with szOsFile bytes.
int Close(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xClose(real);
}
// Reads are never counted or failed.
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // A nonzero code from Intercept becomes the write's result and the real write is skipped, so
    // nothing reaches the file.
    if (const int rc = Of(file).owner->Intercept(FaultOperation::Write)) return rc;
    sqlite3_file* real = Real(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xTruncate(real, size);
}
int Sync(sqlite3_file* file, int flags) {
    // Same pattern as Write, counted under FaultOperation::Sync; when it fires, the real sync is
    // skipped.
    if (const int rc = Of(file).owner->Intercept(FaultOperation::Sync)) return rc;
    sqlite3_file* real = Real(file);
    return real->pMethods->xSync(real, flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xFileSize(real, size);
}
int Lock(sqlite3_file* file, int level) {
    // Only taking a lock is counted; Unlock below always forwards.
    if (const int rc = Of(file).owner->Intercept(FaultOperation::Lock)) return rc;
    sqlite3_file* real = Real(file);
    return real->pMethods->xLock(real, level);
}
int Unlock(sqlite3_file* file, int level) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xUnlock(real, level);
}
int CheckReservedLock(sqlite3_file* file, int* reserved) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xCheckReservedLock(real, reserved);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xFileControl(real, op, arg);
}
int SectorSize(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xSectorSize(real);
}
int DeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xDeviceCharacteristics(real);
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}
int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
    // releasing a lock cannot fail
    if (flags & SQLITE_SHM_LOCK) {
        // Shared-memory lock acquisitions count under the same FaultOperation::Lock as xLock. With
        // nth 2, the second acquisition of either kind fails.
        if (const int rc = Of(file).owner->Intercept(FaultOperation::Lock)) return rc;
    }
    sqlite3_file* real = Real(file);
    return real->pMethods->xShmLock(real, offset, count, flags);
}
void ShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    real->pMethods->xShmBarrier(real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xFetch(real, offset, amount, pages);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = Real(file);
    return real->pMethods->xUnfetch(real, offset, page);
}

// One method table per version, so SQLite asks for nothing the real file lacks.
sqlite3_io_methods MethodsOfVersion(int version) {
    // Value-initialised, so the members a lower version lacks stay null; for example, version 1
    // leaves xShmMap and xFetch null.
    sqlite3_io_methods methods{};
    methods.iVersion = version;
    methods.xClose = Close;
    methods.xRead = Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = FileSize;
    methods.xLock = Lock;
    methods.xUnlock = Unlock;
    methods.xCheckReservedLock = CheckReservedLock;
    methods.xFileControl = FileControl;
    methods.xSectorSize = SectorSize;
    methods.xDeviceCharacteristics = DeviceCharacteristics;
    if (version >= 2) {
        methods.xShmMap = ShmMap;
        methods.xShmLock = ShmLock;
        methods.xShmBarrier = ShmBarrier;
        methods.xShmUnmap = ShmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = Fetch;
        methods.xUnfetch = Unfetch;
    }
    return methods;
}

const sqlite3_io_methods* MethodsFor(int version) {
    // Built once on first use; the returned pointers stay valid for the program's lifetime, as
    // SQLite keeps pMethods while the file is open.
    static const std::array<sqlite3_io_methods, 3> tables = {MethodsOfVersion(1), MethodsOfVersion(2),
                                                             MethodsOfVersion(3)};
    // Clamping maps versions below 1 to the version-1 table and versions above 3 to the version-3
    // table; for example, 4 gives index 2.
    return &tables[static_cast<std::size_t>(std::clamp(version, 1, 3) - 1)];
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultFile& ours = Of(file);
    ours.owner = &Owner(vfs);
    // &ours + 1 is the first byte after the FaultFile, where the constructor's szOsFile sum left
    // room for the real file.
    ours.real = reinterpret_cast<sqlite3_file*>(&ours + 1);
    // Cleared first so that a null pMethods after the real xOpen reliably shows it installed none.
    ours.real->pMethods = nullptr;
    const int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, ours.real, flags, outFlags);
    // SQLite closes a file whose open failed only when it has methods
    ours.base.pMethods = ours.real->pMethods ? MethodsFor(ours.real->pMethods->iVersion) : nullptr;
    // The real VFS's result code passes through unchanged.
    return rc;
}
// These VFS-level calls forward to the real VFS, passing its own pointer so it sees its own
// pAppData; none are counted or failed.
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, result);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { RealVfs(vfs)->xDlError(RealVfs(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
    return RealVfs(vfs)->xDlSym(RealVfs(vfs), library, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* library) { RealVfs(vfs)->xDlClose(RealVfs(vfs), library); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out); }
int Sleep(sqlite3_vfs* vfs, int microseconds) { return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* now) { return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), now); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) { return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), now);
}

}  // namespace

FaultVfs::FaultVfs() {
    // Read before registering, because registering as default changes what
    // sqlite3_vfs_find(nullptr) returns; the destructor re-registers it.
    previousDefault_ = sqlite3_vfs_find(nullptr);
    real_ = sqlite3_vfs_find("unix");
    // Version 2 is required because vfs_ claims version 2 and forwards xCurrentTimeInt64, which a
    // version-1 VFS lacks.
    if (!real_ || real_->iVersion < 2) throw std::runtime_error("the unix VFS is missing");
    vfs_.iVersion = 2;
    // Each file's block must hold a FaultFile and then the real file; if the real szOsFile is 100,
    // each block is sizeof(FaultFile) + 100.
    vfs_.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "dvx-fault";
    // pAppData points at this object, which is why copying is deleted: a copy would leave the
    // callbacks reaching the original.
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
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
    // The 1 makes it the default VFS, so connections opened without naming a VFS use it; if
    // registering fails, the constructor throws.
    if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("cannot register the fault VFS");
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering with 1 makes the previous VFS the default again; if there was none, no default
    // is restored here.
    if (previousDefault_) sqlite3_vfs_register(previousDefault_, 1);
}

void FaultVfs::Arm(FaultOperation operation, long nth, int code, bool persistent) {
    // Disarm first so Intercept ignores calls while the fields are rewritten; armed_ is set only
    // after all of them.
    Disarm();
    operation_ = operation;
    nth_ = nth;
    code_ = code;
    persistent_ = persistent;
    // Counters restart at each Arm, so Calls and Fired report only since the latest Arm.
    calls_ = 0;
    failures_ = 0;
    armed_ = true;
}

// Counters are left as they are, so Calls and Fired still describe the last armed run.
void FaultVfs::Disarm() noexcept { armed_ = false; }

int FaultVfs::Intercept(FaultOperation operation) noexcept {
    // Calls of other operations, and any call made while disarmed, are not counted.
    if (!armed_.load() || operation != operation_.load()) return SQLITE_OK;
    const long call = ++calls_;
    // With nth 3, calls 1 and 2 pass and call 3 returns code_; with persistent, calls 4, 5 and so
    // on fail too, otherwise they pass. With nth 0, nothing fires unless persistent is set, in
    // which case every call fails.
    if (call == nth_.load() || (persistent_.load() && call > nth_.load())) {
        ++failures_;
        return code_.load();
    }
    return SQLITE_OK;
}

}  // namespace dvx::test
