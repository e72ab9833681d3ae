/*
 * Registers, for its lifetime, a SQLite file-system layer that forwards every call to the default
 * one it replaces. It also tracks the size of each file it opens and refuses growth past a set
 * capacity. Each open file is a File shim followed, in the same SQLite-allocated block, by the
 * replaced layer's own file; the io methods find that file behind the shim and forward to it. The
 * copied layer, the sizes and the capacity live in one function-local State that the static
 * callbacks share under a mutex. leaveRoom and unlimited move the capacity; writes are checked
 * against it, while truncating, deleting or closing a delete-on-close file lowers the tracked
 * total.
 */
#pragma once

// A disk of a given capacity under SQLite: a file-system layer that wraps the default one and
// fails a write that would take the files it knows past the capacity, as a full disk does
// (SQLITE_FULL, nothing written). Deleting or shortening a file gives its room back, as on a
// real disk: the journal that SQLite deletes after rolling back makes room for the writes that
// follow. While a FullDisk exists it is the default layer, so a connection opened then (and only
// such a one) writes through it; close that connection before the FullDisk goes.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>

namespace storetest {

class FullDisk {
public:
    // The copy of the current default keeps its other fields. Every callback is a static function
    // or a captureless lambda, so it converts to a C function pointer; that is why the lambdas
    // reach the replaced layer through Real() rather than through a capture.
    FullDisk() {
        State& s = state();
        s.real = sqlite3_vfs_find(nullptr);
        s.vfs = *s.real;
        // Version 2 covers the methods up to xCurrentTimeInt64, all of which are set below.
        s.vfs.iVersion = 2;
        s.vfs.zName = "tq-full-disk";
        // SQLite allocates this many bytes for each open file: the File shim first, then the
        // replaced layer's file right after it, which is where File::real() looks.
        s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
        s.vfs.pNext = nullptr;
        s.vfs.xOpen = &Open;
        s.vfs.xDelete = &Delete;
        s.vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return Real()->xAccess(Real(), name, flags, out);
        };
        s.vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            return Real()->xFullPathname(Real(), name, size, out);
        };
        s.vfs.xDlOpen = nullptr;
        s.vfs.xDlError = nullptr;
        s.vfs.xDlSym = nullptr;
        s.vfs.xDlClose = nullptr;
        s.vfs.xRandomness = [](sqlite3_vfs*, int size, char* out) {
            return Real()->xRandomness(Real(), size, out);
        };
        s.vfs.xSleep = [](sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); };
        s.vfs.xCurrentTime = [](sqlite3_vfs*, double* out) {
            return Real()->xCurrentTime(Real(), out);
        };
        s.vfs.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
            return Real()->xGetLastError(Real(), size, out);
        };
        s.vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
            return Real()->xCurrentTimeInt64(Real(), out);
        };
        // Constructing resets the tracked sizes and the capacity, so files known under an earlier
        // FullDisk no longer count.
        s.sizes.clear();
        s.capacity = kUnlimited;
        // Registering with makeDflt 1 makes this layer the default, so a connection opened
        // afterwards without a layer name goes through it.
        sqlite3_vfs_register(&s.vfs, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&state().vfs);
        // Restores the layer found at construction as the default.
        sqlite3_vfs_register(state().real, 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // From now on the files may grow by `bytes` in all before a write fails.
    void leaveRoom(std::int64_t bytes) {
        std::lock_guard<std::mutex> guard(state().mutex);
        // Example: files totalling 8192 bytes and leaveRoom(0) give a capacity of 8192, so any
        // write that extends a file fails, while overwrites inside existing files still pass.
        state().capacity = used() + bytes;
    }
    void unlimited() {
        std::lock_guard<std::mutex> guard(state().mutex);
        state().capacity = kUnlimited;
    }

private:
    static constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

    // Lives in SQLite's raw per-file memory, so key is built by placement new in Open and
    // destroyed by hand in xClose.
    struct File {
        sqlite3_file base;
        std::string key;  // the file's name, or an own key for a nameless temporary file
        bool deleteOnClose;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    struct State {
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        std::mutex mutex;
        std::map<std::string, std::int64_t> sizes;  // of every file the layer knows
        std::int64_t capacity = kUnlimited;
    };
    static State& state() {
        static State s;
        return s;
    }
    static sqlite3_vfs* Real() { return state().real; }
    // Reads sizes without locking; every caller holds the mutex.
    static std::int64_t used() {
        std::int64_t total = 0;
        for (const auto& entry : state().sizes) {
            total += entry.second;
        }
        return total;
    }
    static File* Of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static sqlite3_file* RealOf(sqlite3_file* file) { return Of(file)->real(); }

    // pMethods is cleared first so that, if the real open fails, SQLite makes no xClose call on a
    // shim whose key was never constructed. The early return also covers a real open that succeeds
    // without methods.
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
        File* shim = Of(file);
        shim->base.pMethods = nullptr;
        const int result = Real()->xOpen(Real(), name, shim->real(), flags, outFlags);
        if (result != SQLITE_OK || !shim->real()->pMethods) {
            return result;
        }
        // A nameless file gets "#" plus the shim's address as its key, which stays distinct while
        // the file is open.
        new (&shim->key)
            std::string(name ? name : "#" + std::to_string(reinterpret_cast<std::uintptr_t>(shim)));
        // Nameless files count as delete-on-close too, so their room is given back when they
        // close.
        shim->deleteOnClose = !name || (flags & SQLITE_OPEN_DELETEONCLOSE);
        sqlite3_int64 size = 0;
        // The size already on disk is recorded, so an existing database counts as used from the
        // start.
        shim->real()->pMethods->xFileSize(shim->real(), &size);
        {
            std::lock_guard<std::mutex> guard(state().mutex);
            state().sizes[shim->key] = size;
        }
        // The method table is built once, on the first open, and shared by every shim.
        static const sqlite3_io_methods kMethods = MakeMethods();
        shim->base.pMethods = &kMethods;
        return SQLITE_OK;
    }

    // Only a successful delete frees the file's room; this is where the journal that SQLite
    // removes after a rollback gives its bytes back.
    static int Delete(sqlite3_vfs*, const char* name, int syncDir) {
        const int result = Real()->xDelete(Real(), name, syncDir);
        if (result == SQLITE_OK) {
            std::lock_guard<std::mutex> guard(state().mutex);
            state().sizes.erase(name);
        }
        return result;
    }

    static sqlite3_io_methods MakeMethods() {
        sqlite3_io_methods m{};
        // Version 1 leaves out the shared-memory and memory-map methods.
        m.iVersion = 1;
        // Named files keep their size after closing, since they stay on disk until xDelete; only
        // delete-on-close files are dropped. The key is destroyed last because the erase still
        // reads it.
        m.xClose = [](sqlite3_file* file) {
            File* shim = Of(file);
            const int result = RealOf(file)->pMethods->xClose(RealOf(file));
            {
                std::lock_guard<std::mutex> guard(state().mutex);
                if (shim->deleteOnClose) {
                    state().sizes.erase(shim->key);
                }
            }
            shim->key.~basic_string();
            return result;
        };
        m.xRead = [](sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
            return RealOf(file)->pMethods->xRead(RealOf(file), out, amount, offset);
        };
        m.xWrite = [](sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
            File* shim = Of(file);
            // The lock is held across the real write, so the check and the size update cannot
            // interleave with another write.
            std::lock_guard<std::mutex> guard(state().mutex);
            std::int64_t& size = state().sizes[shim->key];
            // Only bytes past the file's current end count. With a size of 4096, writing 1000
            // bytes at offset 4000 grows the file by 904, while a write at offset 0 grows it by 0
            // and passes even on a full disk.
            const std::int64_t growth = std::max<std::int64_t>(0, offset + amount - size);
            if (growth > 0 && used() + growth > state().capacity) {
                // The refusal comes before the real file is touched, so nothing is written.
                return SQLITE_FULL;
            }
            const int result = RealOf(file)->pMethods->xWrite(RealOf(file), bytes, amount, offset);
            if (result == SQLITE_OK) {
                size += growth;
            }
            return result;
        };
        // Shortening records the new size, so the room it frees is open to later writes.
        m.xTruncate = [](sqlite3_file* file, sqlite3_int64 newSize) {
            const int result = RealOf(file)->pMethods->xTruncate(RealOf(file), newSize);
            if (result == SQLITE_OK) {
                std::lock_guard<std::mutex> guard(state().mutex);
                state().sizes[Of(file)->key] = newSize;
            }
            return result;
        };
        m.xSync = [](sqlite3_file* file, int flags) {
            return RealOf(file)->pMethods->xSync(RealOf(file), flags);
        };
        m.xFileSize = [](sqlite3_file* file, sqlite3_int64* out) {
            // The size reported comes from the real file, not from the tracked map.
            return RealOf(file)->pMethods->xFileSize(RealOf(file), out);
        };
        m.xLock = [](sqlite3_file* file, int level) {
            return RealOf(file)->pMethods->xLock(RealOf(file), level);
        };
        m.xUnlock = [](sqlite3_file* file, int level) {
            return RealOf(file)->pMethods->xUnlock(RealOf(file), level);
        };
        m.xCheckReservedLock = [](sqlite3_file* file, int* out) {
            return RealOf(file)->pMethods->xCheckReservedLock(RealOf(file), out);
        };
        m.xFileControl = [](sqlite3_file* file, int op, void* arg) {
            return RealOf(file)->pMethods->xFileControl(RealOf(file), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* file) {
            return RealOf(file)->pMethods->xSectorSize(RealOf(file));
        };
        m.xDeviceCharacteristics = [](sqlite3_file* file) {
            return RealOf(file)->pMethods->xDeviceCharacteristics(RealOf(file));
        };
        return m;
    }
};

}  // namespace storetest
