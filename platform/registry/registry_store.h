#pragma once

// Where the registry's values live. The process has one current store: by default the file
// "registry.txt" in the data home, one per user; a test installs an in-memory store for its
// duration (ScopedMemoryRegistry).
//
// The file store reads the file at first use and again whenever the file changed on disk (a
// user may edit it), and writes it after every change with WriteFileAtomically (temporary
// file, fsync, rename; mode 0600), so a crash leaves the old file or the new one whole. Lines
// it cannot read are reported on standard error and the file is first kept beside itself as
// "registry.txt.unreadable", so a later write loses nothing the user wrote. A file that exists
// but cannot be read makes every change fail rather than replace it. A file beginning with a
// UTF-8 byte-order mark reads as without it.
//
// A change holds an advisory lock on "registry.txt.lock" from reading the file to writing it,
// so that two processes changing settings at once do not lose each other's values; under that
// lock, temporary files left by a writer killed half way are removed. Each damaged version of
// the file is kept in a copy of its own (".unreadable", ".unreadable-2", ...).
//
// Under HKLM System\State the store answers the live connection state (system_state.h) when
// it has a source for it (the file store reads the machine's interfaces); an in-memory store
// keeps whatever a test writes there.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry/registry_tree.h"
#include "platform/registry/system_state.h"

namespace platform {

class RegistryStore {
public:
    // In memory only, starting empty.
    RegistryStore();
    // Kept in the file that `filePath` names (asked at each operation, so a changed data home
    // is followed); `systemState` answers HKLM System\State (none: stored values answer).
    RegistryStore(std::function<std::string()> filePath,
                  std::function<ConnectionState()> systemState);
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Full key paths (root name first). Results are Win32 error codes.
    bool KeyExists(const std::wstring& path);
    LONG CreateKey(const std::wstring& path, bool* created);
    LONG QueryValue(const std::wstring& path, const std::wstring& name, RegistryValue* value);
    LONG SetValue(const std::wstring& path, RegistryValue value);
    LONG DeleteValue(const std::wstring& path, const std::wstring& name);

    // A copy of everything stored (not the live state).
    RegistryTree Snapshot();

    // Removes the temporary files a writer killed before its rename left beside the file.
    void RemoveLeftovers();

private:
    struct FileStamp {
        std::string path;
        bool exists = false;
        long long size = 0, mtimeNs = 0, inode = 0, ctimeNs = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    // The lock between processes that change the file; none for an in-memory store.
    class WriterLock {
    public:
        explicit WriterLock(const std::string& path);
        ~WriterLock();
        WriterLock(const WriterLock&) = delete;
        WriterLock& operator=(const WriterLock&) = delete;

    private:
        int fd_ = -1;
    };
    WriterLock LockForWriting();

    // False when the file's state cannot be known (it exists but is out of reach).
    static bool StatFile(const std::string& path, FileStamp& stamp);
    // With mutex_ held: brings tree_ up to date with the file.
    void RefreshLocked();
    // With mutex_ held: writes `tree` and makes it current when that succeeded.
    LONG CommitLocked(RegistryTree tree);
    std::optional<ConnectionState> LiveStateFor(const std::wstring& path);

    std::mutex mutex_;
    RegistryTree tree_;
    std::function<std::string()> filePath_;
    std::function<ConnectionState()> systemState_;
    std::optional<FileStamp> loaded_;
    bool unreadable_ = false;
};

// The file of the current user's registry in the data home.
std::string RegistryFilePath();

// The store the registry functions use now.
RegistryStore& CurrentRegistryStore();

// Makes `store` current for the life of the object; restores the previous one after.
class ScopedRegistryStore {
public:
    explicit ScopedRegistryStore(RegistryStore& store);
    ~ScopedRegistryStore();
    ScopedRegistryStore(const ScopedRegistryStore&) = delete;
    ScopedRegistryStore& operator=(const ScopedRegistryStore&) = delete;

private:
    RegistryStore* previous_;
};

// A fresh, empty in-memory registry for the life of the object (tests).
class ScopedMemoryRegistry {
public:
    ScopedMemoryRegistry() : scope_(store_) {}
    RegistryStore& store() { return store_; }

private:
    RegistryStore store_;
    ScopedRegistryStore scope_;
};

}  // namespace platform
