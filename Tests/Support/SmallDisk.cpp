/*
 * Puts a layer over SQLite's default file system that passes calls on to it while keeping a tally
 * of file sizes. The constructor registers the layer; SQLite then calls smallDiskOpen, which opens
 * the real file behind a SmallDiskFile and hands out smallDiskMethods for the calls that follow.
 * Writes and truncations ask Disk::fits before they reach the real file, and the filler counts as
 * used bytes. Connections share one Disk, whose mutex guards the tally.
 */
#include "Support/SmallDisk.h"

#include "CorvaneCore/Database/DiskRoom.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace corvane::testing {

// SQLite keeps the address of `vfs` from registration on, so this object must not move; the
// unique_ptr in SmallDisk holds it in one place on the heap.
struct SmallDisk::Disk {
    sqlite3_vfs vfs{};
    sqlite3_vfs *base = nullptr;
    mutable std::mutex mutex;
    // Each file's bytes, by its full path; shared by every connection that opens it.
    std::map<std::string, std::uintmax_t> sizes;
    std::uintmax_t capacity = 0;
    std::uintmax_t filler = 0;
    int refused = 0;

    // With the lock.
    std::uintmax_t files() const {
        std::uintmax_t total = 0;
        for (const auto &[path, size] : sizes)
            total += size;
        return total;
    }
    // The bytes left beside the files and the filler; with the lock.
    std::uintmax_t room() const {
        const std::uintmax_t used = files() + filler;
        // Files that were already large when opened can add up to more than the capacity; the
        // unsigned difference would then wrap to a huge number, so the answer is 0.
        return capacity > used ? capacity - used : 0;
    }
    // Whether a file may grow from `from` to `to` bytes; with the lock.
    bool fits(std::uintmax_t from, std::uintmax_t to) {
        // Comparing `to` with `from` first keeps `to - from` from wrapping and lets a rewrite
        // inside a file through even on a full disk. With a capacity of 100, files of 60 and a
        // filler of 30, growing a file from 20 to 30 makes exactly 100 and passes; growing it to
        // 31 is refused.
        if (to <= from || files() + filler + (to - from) <= capacity)
            return true;
        ++refused;
        return false;
    }
};

namespace {

using SmallDiskState = SmallDisk::Disk;

// A file of the small disk: SQLite's own file behind it, right after it in the same block.
struct SmallDiskFile {
    // Must stay the first member: SQLite holds a pointer to this part, and smallDiskFileOf casts
    // it back to the whole.
    sqlite3_file file;
    SmallDiskState *disk;
    // A bare pointer because SQLite supplies raw memory in which no constructor or destructor
    // runs; smallDiskOpen allocates the string and smallDiskClose frees it.
    std::string *path;
    sqlite3_file *real;
};

// Rounded up to a multiple of 16 so that the real file's structure behind it starts aligned: 32
// bytes stay 32, 40 would become 48.
constexpr std::size_t smallDiskFileBytes = (sizeof(SmallDiskFile) + 15) & ~std::size_t(15);

SmallDiskFile &smallDiskFileOf(sqlite3_file *file) {
    return *reinterpret_cast<SmallDiskFile *>(file);
}
sqlite3_file *smallDiskRealFile(sqlite3_file *file) {
    return smallDiskFileOf(file).real;
}

// The entry in `sizes` stays, so a file goes on taking room after it is closed; smallDiskDelete is
// what erases it.
int smallDiskClose(sqlite3_file *file) {
    SmallDiskFile &small = smallDiskFileOf(file);
    const int result = small.real->pMethods ? small.real->pMethods->xClose(small.real) : SQLITE_OK;
    delete small.path;
    small.path = nullptr;
    return result;
}

int smallDiskRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
    return smallDiskRealFile(file)->pMethods->xRead(smallDiskRealFile(file), buffer, amount,
                                                    offset);
}

int smallDiskWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
    SmallDiskFile &small = smallDiskFileOf(file);
    // Held across the real write too, so that no other connection can take the same room between
    // the check and the new size.
    std::lock_guard lock(small.disk->mutex);
    std::uintmax_t &size = small.disk->sizes[*small.path];
    // Just the part past the known end counts as growth: with a size of 4096, writing 4096 bytes
    // at offset 2048 ends at 6144 and needs 2048 more.
    const auto end = static_cast<std::uintmax_t>(offset) + static_cast<std::uintmax_t>(amount);
    if (!small.disk->fits(size, end))
        return SQLITE_FULL;
    const int result = small.real->pMethods->xWrite(small.real, buffer, amount, offset);
    if (result == SQLITE_OK && end > size)
        size = end;
    return result;
}

// A shorter length passes and its bytes become room for other files; a longer one has to fit as a
// write does.
int smallDiskTruncate(sqlite3_file *file, sqlite3_int64 to) {
    SmallDiskFile &small = smallDiskFileOf(file);
    std::lock_guard lock(small.disk->mutex);
    std::uintmax_t &size = small.disk->sizes[*small.path];
    if (!small.disk->fits(size, static_cast<std::uintmax_t>(to)))
        return SQLITE_FULL;
    const int result = small.real->pMethods->xTruncate(small.real, to);
    if (result == SQLITE_OK)
        size = static_cast<std::uintmax_t>(to);
    return result;
}

int smallDiskSync(sqlite3_file *file, int flags) {
    return smallDiskRealFile(file)->pMethods->xSync(smallDiskRealFile(file), flags);
}
int smallDiskFileSize(sqlite3_file *file, sqlite3_int64 *size) {
    return smallDiskRealFile(file)->pMethods->xFileSize(smallDiskRealFile(file), size);
}
int smallDiskLock(sqlite3_file *file, int level) {
    return smallDiskRealFile(file)->pMethods->xLock(smallDiskRealFile(file), level);
}
int smallDiskUnlock(sqlite3_file *file, int level) {
    return smallDiskRealFile(file)->pMethods->xUnlock(smallDiskRealFile(file), level);
}
int smallDiskCheckReservedLock(sqlite3_file *file, int *reserved) {
    return smallDiskRealFile(file)->pMethods->xCheckReservedLock(smallDiskRealFile(file), reserved);
}
// Answers the database's question for the room its disk has left: this disk's, not the real one's.
int smallDiskFileControl(sqlite3_file *file, int operation, void *argument) {
    // `argument` must point to an sqlite3_int64. Other operations go to the real file.
    if (operation == core::diskRoomFileControl) {
        SmallDiskFile &small = smallDiskFileOf(file);
        std::lock_guard lock(small.disk->mutex);
        *static_cast<sqlite3_int64 *>(argument) = static_cast<sqlite3_int64>(small.disk->room());
        return SQLITE_OK;
    }
    return smallDiskRealFile(file)->pMethods->xFileControl(smallDiskRealFile(file), operation,
                                                           argument);
}
int smallDiskSectorSize(sqlite3_file *file) {
    return smallDiskRealFile(file)->pMethods->xSectorSize(smallDiskRealFile(file));
}
int smallDiskDeviceCharacteristics(sqlite3_file *file) {
    return smallDiskRealFile(file)->pMethods->xDeviceCharacteristics(smallDiskRealFile(file));
}
// Shared memory goes straight to the real file's methods and is not entered in `sizes`, so it
// takes no room here.
int smallDiskShmMap(sqlite3_file *file, int region, int bytes, int extend, void volatile **at) {
    return smallDiskRealFile(file)->pMethods->xShmMap(smallDiskRealFile(file), region, bytes,
                                                      extend, at);
}
int smallDiskShmLock(sqlite3_file *file, int offset, int count, int flags) {
    return smallDiskRealFile(file)->pMethods->xShmLock(smallDiskRealFile(file), offset, count,
                                                       flags);
}
void smallDiskShmBarrier(sqlite3_file *file) {
    smallDiskRealFile(file)->pMethods->xShmBarrier(smallDiskRealFile(file));
}
int smallDiskShmUnmap(sqlite3_file *file, int deleting) {
    return smallDiskRealFile(file)->pMethods->xShmUnmap(smallDiskRealFile(file), deleting);
}
int smallDiskFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **at) {
    return smallDiskRealFile(file)->pMethods->xFetch(smallDiskRealFile(file), offset, amount, at);
}
int smallDiskUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *at) {
    return smallDiskRealFile(file)->pMethods->xUnfetch(smallDiskRealFile(file), offset, at);
}

// The order is that of sqlite3_io_methods. Version 3 tells SQLite that the shared-memory calls and
// the fetch pair may be used.
const sqlite3_io_methods smallDiskMethods = {
    3,
    smallDiskClose,
    smallDiskRead,
    smallDiskWrite,
    smallDiskTruncate,
    smallDiskSync,
    smallDiskFileSize,
    smallDiskLock,
    smallDiskUnlock,
    smallDiskCheckReservedLock,
    smallDiskFileControl,
    smallDiskSectorSize,
    smallDiskDeviceCharacteristics,
    smallDiskShmMap,
    smallDiskShmLock,
    smallDiskShmBarrier,
    smallDiskShmUnmap,
    smallDiskFetch,
    smallDiskUnfetch,
};

SmallDiskState &smallDiskOf(sqlite3_vfs *vfs) {
    return *static_cast<SmallDiskState *>(vfs->pAppData);
}

int smallDiskOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags,
                  int *outFlags) {
    SmallDiskState &disk = smallDiskOf(vfs);
    SmallDiskFile &small = smallDiskFileOf(file);
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so this stays
    // null until there is something to close.
    small.file.pMethods = nullptr;
    small.disk = &disk;
    small.path = nullptr;
    small.real =
        reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + smallDiskFileBytes);
    const int result = disk.base->xOpen(disk.base, name, small.real, flags, outFlags);
    // Without methods on the real file there is nothing to close. If the base set them although it
    // failed, the wrapper is still completed below, so that SQLite's xClose reaches the real file
    // and frees `path`.
    if (!small.real->pMethods)
        return result;
    // A file without a name (a temporary one) is counted under a name of its own.
    small.path = new std::string(
        name ? name : "temporary:" + std::to_string(reinterpret_cast<std::uintptr_t>(file)));
    small.file.pMethods = &smallDiskMethods;
    // An existing file counts with the bytes it already has. Opening the same path again sets the
    // same entry instead of adding a second one.
    if (result == SQLITE_OK) {
        sqlite3_int64 size = 0;
        small.real->pMethods->xFileSize(small.real, &size);
        std::lock_guard lock(disk.mutex);
        disk.sizes[*small.path] = static_cast<std::uintmax_t>(size);
    }
    return result;
}

int smallDiskDelete(sqlite3_vfs *vfs, const char *name, int syncFolder) {
    SmallDiskState &disk = smallDiskOf(vfs);
    const int result = disk.base->xDelete(disk.base, name, syncFolder);
    // A failed delete leaves the bytes counted. Erasing a path that has no entry does nothing.
    if (result == SQLITE_OK) {
        std::lock_guard lock(disk.mutex);
        disk.sizes.erase(name);
    }
    return result;
}

int smallDiskAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result) {
    return smallDiskOf(vfs).base->xAccess(smallDiskOf(vfs).base, name, flags, result);
}
int smallDiskFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    return smallDiskOf(vfs).base->xFullPathname(smallDiskOf(vfs).base, name, size, out);
}
void *smallDiskDlOpen(sqlite3_vfs *vfs, const char *name) {
    return smallDiskOf(vfs).base->xDlOpen(smallDiskOf(vfs).base, name);
}
void smallDiskDlError(sqlite3_vfs *vfs, int size, char *message) {
    smallDiskOf(vfs).base->xDlError(smallDiskOf(vfs).base, size, message);
}
void (*smallDiskDlSym(sqlite3_vfs *vfs, void *library, const char *symbol))(void) {
    return smallDiskOf(vfs).base->xDlSym(smallDiskOf(vfs).base, library, symbol);
}
void smallDiskDlClose(sqlite3_vfs *vfs, void *library) {
    smallDiskOf(vfs).base->xDlClose(smallDiskOf(vfs).base, library);
}
int smallDiskRandomness(sqlite3_vfs *vfs, int size, char *out) {
    return smallDiskOf(vfs).base->xRandomness(smallDiskOf(vfs).base, size, out);
}
int smallDiskSleep(sqlite3_vfs *vfs, int microseconds) {
    return smallDiskOf(vfs).base->xSleep(smallDiskOf(vfs).base, microseconds);
}
int smallDiskCurrentTime(sqlite3_vfs *vfs, double *now) {
    return smallDiskOf(vfs).base->xCurrentTime(smallDiskOf(vfs).base, now);
}
int smallDiskGetLastError(sqlite3_vfs *vfs, int size, char *message) {
    return smallDiskOf(vfs).base->xGetLastError(smallDiskOf(vfs).base, size, message);
}
int smallDiskCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now) {
    return smallDiskOf(vfs).base->xCurrentTimeInt64(smallDiskOf(vfs).base, now);
}
int smallDiskSetSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call) {
    return smallDiskOf(vfs).base->xSetSystemCall(smallDiskOf(vfs).base, name, call);
}
sqlite3_syscall_ptr smallDiskGetSystemCall(sqlite3_vfs *vfs, const char *name) {
    return smallDiskOf(vfs).base->xGetSystemCall(smallDiskOf(vfs).base, name);
}
const char *smallDiskNextSystemCall(sqlite3_vfs *vfs, const char *name) {
    return smallDiskOf(vfs).base->xNextSystemCall(smallDiskOf(vfs).base, name);
}

} // namespace

SmallDisk::SmallDisk(std::uintmax_t capacity) : disk_(std::make_unique<Disk>()) {
    disk_->capacity = capacity;
    // Looked up before registering: afterwards the default would be this layer itself, and
    // forwarded calls would come back here without end.
    disk_->base = sqlite3_vfs_find(nullptr);
    if (!disk_->base)
        throw std::runtime_error("SQLite has no file system to stand on");
    sqlite3_vfs &vfs = disk_->vfs;
    vfs.iVersion = 3;
    // SQLite allocates this many bytes for an open file, which must hold the wrapper and the
    // base's own structure behind it.
    vfs.szOsFile = static_cast<int>(smallDiskFileBytes) + disk_->base->szOsFile;
    vfs.mxPathname = disk_->base->mxPathname;
    vfs.zName = "corvane-small-disk";
    vfs.pAppData = disk_.get();
    vfs.xOpen = smallDiskOpen;
    vfs.xDelete = smallDiskDelete;
    vfs.xAccess = smallDiskAccess;
    vfs.xFullPathname = smallDiskFullPathname;
    vfs.xDlOpen = smallDiskDlOpen;
    vfs.xDlError = smallDiskDlError;
    vfs.xDlSym = smallDiskDlSym;
    vfs.xDlClose = smallDiskDlClose;
    vfs.xRandomness = smallDiskRandomness;
    vfs.xSleep = smallDiskSleep;
    vfs.xCurrentTime = smallDiskCurrentTime;
    vfs.xGetLastError = smallDiskGetLastError;
    vfs.xCurrentTimeInt64 = smallDiskCurrentTimeInt64;
    vfs.xSetSystemCall = smallDiskSetSystemCall;
    vfs.xGetSystemCall = smallDiskGetSystemCall;
    vfs.xNextSystemCall = smallDiskNextSystemCall;
    // The 1 makes this the default for connections that name no VFS. Registering comes last
    // because SQLite may call the functions from then on.
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK)
        throw std::runtime_error("the small disk could not be put in place");
}

SmallDisk::~SmallDisk() {
    // Has to happen before `disk_` is released, because the registered `vfs` lives inside it.
    sqlite3_vfs_unregister(&disk_->vfs);
}

// Sets the filler afresh rather than adding to it. With a capacity of 1000, files of 300 and
// `leaving` 100 it becomes 600; with files of 950 it becomes 0, and the room stays at 50.
void SmallDisk::fill(std::uintmax_t leaving) {
    std::lock_guard lock(disk_->mutex);
    const std::uintmax_t files = disk_->files();
    disk_->filler = disk_->capacity > files + leaving ? disk_->capacity - files - leaving : 0;
}

void SmallDisk::freeFiller() {
    std::lock_guard lock(disk_->mutex);
    disk_->filler = 0;
}

std::uintmax_t SmallDisk::usedByFiles() const {
    std::lock_guard lock(disk_->mutex);
    return disk_->files();
}

std::uintmax_t SmallDisk::room() const {
    std::lock_guard lock(disk_->mutex);
    return disk_->room();
}

// Counts what Disk::fits turned down, including truncations that would have lengthened a file.
int SmallDisk::refusedWrites() const {
    std::lock_guard lock(disk_->mutex);
    return disk_->refused;
}

} // namespace corvane::testing
