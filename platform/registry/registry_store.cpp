#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry_text.h"

namespace platform {
namespace {

// Owner read and write only, used for the file, its kept copies and its lock file.
constexpr int kFileMode = 0600;

// The store a ScopedRegistryStore has put in place, or null for the file-backed default. It is
// atomic so other threads always load a whole pointer.
std::atomic<RegistryStore*> g_current{nullptr};

// The folder part of a '/' path, or "." for a bare name. For example, "/a/b/reg.txt" gives "/a/b".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Keeps the text of a file that could not be read whole beside it, for the user to recover
// from: "<file>.unreadable", then "-2", "-3"... so that a later damaged edit never overwrites
// an earlier copy. A text already kept is not kept twice. Returns the copy's name, or "".
std::string KeepUnreadableCopy(const std::string& path, const std::string& text) {
    constexpr int kMostCopies = 100;
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string keep = path + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        std::string kept;
        // An existing copy with the same text ends the search with its name. A copy with different
        // text moves on to the next number.
        if (ReadWholeFile(keep, kept)) {
            if (kept == text) {
                return keep;
            }
            continue;
        }
        // Claims the name first: another process may be keeping a copy at the same moment.
        const int fd = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            // EEXIST means another process took this name between the read and the open, so the
            // next name is tried.
            if (errno == EEXIST) {
                continue;
            }
            return "";
        }
        ::close(fd);
        // The empty claimed file is then replaced whole by the atomic write.
        return WriteFileAtomically(keep, text, kFileMode) ? keep : "";
    }
    return "";
}

// What a writer killed between its temporary file and the rename leaves. Called under the
// writers' lock, where no other writer can be half way.
void RemoveStaleTemporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// True for the path itself or one of its parents (full paths, folded).
bool IsSameOrParent(const std::wstring& folded, const std::wstring& foldedChild) {
    // The child must match the folded path up to a '\' boundary or its end. So "a\b" counts as a
    // parent of "a\b\c" but not of "a\bc".
    return foldedChild.compare(0, folded.size(), folded) == 0 &&
           (foldedChild.size() == folded.size() || foldedChild[folded.size()] == L'\\');
}

}  // namespace

// With no path (no file store), or a folder that cannot be made, nothing is opened or locked.
// Otherwise the call blocks until flock grants the exclusive lock, retrying only when a signal
// broke the wait.
RegistryStore::WriterLock::WriterLock(const std::string& path) {
    if (path.empty() || !CreateFolder(FolderOf(path))) {
        return;
    }
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
RegistryStore::WriterLock::~WriterLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // lets go of the lock
    }
}

RegistryStore::WriterLock RegistryStore::LockForWriting() {
    return WriterLock(filePath_ ? filePath_() : std::string());
}

RegistryStore::RegistryStore() = default;

RegistryStore::RegistryStore(std::function<std::string()> filePath,
                             std::function<ConnectionState()> systemState)
    : filePath_(std::move(filePath)), systemState_(std::move(systemState)) {}

// A missing file counts as a successful stat, with exists false and the other fields zeroed; any
// other stat failure returns false. The times are kept in nanoseconds, so two changes within the
// same second still compare different.
bool RegistryStore::StatFile(const std::string& path, FileStamp& stamp) {
    stamp = FileStamp{};
    stamp.path = path;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.inode = static_cast<long long>(st.st_ino);
    stamp.mtimeNs = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    stamp.ctimeNs = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return true;
}

// The caller holds mutex_. A stamp equal to the loaded one skips the read, and any other stamp
// rereads and reparses the whole file. A missing file loads as an empty tree.
void RegistryStore::RefreshLocked() {
    if (!filePath_) {
        return;
    }
    FileStamp stamp;
    // Failing to stat or read drops the loaded stamp, so the next call tries again. It also sets
    // unreadable_, which makes CommitLocked refuse writes, while tree_ keeps its last content for
    // readers.
    if (!StatFile(filePath_(), stamp)) {
        unreadable_ = true;
        loaded_.reset();
        return;
    }
    if (loaded_ && *loaded_ == stamp) {
        return;
    }
    RegistryTree tree;
    if (stamp.exists) {
        std::string text;
        if (!ReadWholeFile(stamp.path, text)) {
            std::fprintf(stderr, "registry: cannot read %s; changes are refused until it can\n",
                         stamp.path.c_str());
            unreadable_ = true;
            loaded_.reset();
            return;
        }
        // Bad lines are skipped and the rest is loaded. The text is kept in a copy because the
        // next commit rewrites the file from the parsed tree and would drop those lines.
        const auto problems = ParseRegistryText(text, tree);
        if (!problems.empty()) {
            for (const auto& problem : problems) {
                std::fprintf(stderr, "registry: %s line %d skipped: %s\n", stamp.path.c_str(),
                             problem.line, problem.message.c_str());
            }
            const std::string keep = KeepUnreadableCopy(stamp.path, text);
            if (!keep.empty()) {
                std::fprintf(stderr, "registry: the file as it was is kept in %s\n", keep.c_str());
            }
        }
    }
    tree_ = std::move(tree);
    loaded_ = stamp;
    unreadable_ = false;
}

void RegistryStore::RemoveLeftovers() {
    if (!filePath_) {
        return;
    }
    // Under the writers' lock: another program's write in progress keeps its temporary file.
    std::lock_guard<std::mutex> guard(mutex_);
    const WriterLock writer = LockForWriting();
    RemoveStaleTemporaries(filePath_());
}

// The caller holds mutex_ and, with a file, the writers' lock. Without a file the tree only lives
// in memory.
LONG RegistryStore::CommitLocked(RegistryTree tree) {
    if (!filePath_) {
        tree_ = std::move(tree);
        return ERROR_SUCCESS;
    }
    // While the file could not be read, writing would replace it with a tree that never held its
    // content, so every change is refused.
    if (unreadable_) {
        return ERROR_ACCESS_DENIED;
    }
    const std::string path = filePath_();
    RemoveStaleTemporaries(path);
    if (!CreateFolder(FolderOf(path))) {
        return ERROR_ACCESS_DENIED;
    }
    if (!WriteFileAtomically(path, FormatRegistryText(tree), kFileMode)) {
        // A full disk is said as such, so that the user can do something about it.
        return IsNoSpaceError(errno) ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    }
    // tree_ changes only after the file is written, so a failed write leaves memory matching the
    // disk.
    tree_ = std::move(tree);
    // Our own write is not a change to read back.
    FileStamp stamp;
    if (StatFile(path, stamp)) {
        loaded_ = stamp;
    } else {
        // A failed stat leaves no stamp, so the next refresh rereads the file.
        loaded_.reset();
    }
    return ERROR_SUCCESS;
}

std::optional<ConnectionState> RegistryStore::LiveStateFor(const std::wstring& path) {
    // Live state applies only when a reader was given and the path is a system state path. nullopt
    // sends the caller on to the file tree.
    if (!systemState_ || !IsSystemStatePath(path)) {
        return std::nullopt;
    }
    return systemState_();
}

bool RegistryStore::KeyExists(const std::wstring& path) {
    // Under live state, a key exists when it is one of the key paths of a default
    // ConnectionState's values, or a parent of one. A system state path matching none does not
    // exist, and the file is not consulted. Any other path is checked against the refreshed file
    // tree.
    if (systemState_) {
        const std::wstring folded = FoldName(path);
        for (const auto& [keyPath, value] : ConnectionStateValues({})) {
            if (IsSameOrParent(folded, FoldName(keyPath))) {
                return true;
            }
        }
        if (IsSystemStatePath(path)) {
            return false;
        }
    }
    std::lock_guard<std::mutex> guard(mutex_);
    RefreshLocked();
    return tree_.HasKey(path);
}

LONG RegistryStore::CreateKey(const std::wstring& path, bool* created) {
    if (created) {
        *created = false;
    }
    // System state keys are never created; an existing one answers success with *created false.
    // Otherwise a missing key is added to a copy and committed, and *created turns true only after
    // the commit succeeds.
    if (systemState_ && IsSystemStatePath(path)) {
        return KeyExists(path) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const WriterLock writer = LockForWriting();
    RefreshLocked();
    if (tree_.HasKey(path)) {
        return ERROR_SUCCESS;
    }
    RegistryTree changed = tree_;
    changed.CreateKey(path);
    const LONG result = CommitLocked(std::move(changed));
    if (result == ERROR_SUCCESS && created) {
        *created = true;
    }
    return result;
}

LONG RegistryStore::QueryValue(const std::wstring& path, const std::wstring& name,
                               RegistryValue* value) {
    // A live path is answered from the current state's values, matched by folded key path and
    // folded name. With no match it gives ERROR_FILE_NOT_FOUND without reading the file.
    if (const auto live = LiveStateFor(path)) {
        const std::wstring foldedPath = FoldName(path);
        const std::wstring foldedName = FoldName(name);
        for (auto& [keyPath, item] : ConnectionStateValues(*live)) {
            if (FoldName(keyPath) == foldedPath && FoldName(item.name) == foldedName) {
                *value = std::move(item);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    RefreshLocked();
    const RegistryValue* found = tree_.FindValue(path, name);
    if (!found) {
        return ERROR_FILE_NOT_FOUND;
    }
    *value = *found;
    return ERROR_SUCCESS;
}

LONG RegistryStore::SetValue(const std::wstring& path, RegistryValue value) {
    if (systemState_ && IsSystemStatePath(path)) {
        return ERROR_ACCESS_DENIED;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const WriterLock writer = LockForWriting();
    RefreshLocked();
    const RegistryValue* existing = tree_.FindValue(path, value.name);
    // Setting a value to its stored type and bytes writes nothing, so the file and its stamp stay
    // as they were.
    if (existing && existing->type == value.type && existing->data == value.data) {
        return ERROR_SUCCESS;
    }
    RegistryTree changed = tree_;
    changed.SetValue(path, std::move(value));
    return CommitLocked(std::move(changed));
}

LONG RegistryStore::DeleteValue(const std::wstring& path, const std::wstring& name) {
    if (systemState_ && IsSystemStatePath(path)) {
        return ERROR_ACCESS_DENIED;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const WriterLock writer = LockForWriting();
    RefreshLocked();
    // Deleting an absent value reports ERROR_FILE_NOT_FOUND and writes nothing.
    if (!tree_.FindValue(path, name)) {
        return ERROR_FILE_NOT_FOUND;
    }
    RegistryTree changed = tree_;
    changed.DeleteValue(path, name);
    return CommitLocked(std::move(changed));
}

// Returns a copy of the refreshed tree, so the caller can read it without holding the lock.
RegistryTree RegistryStore::Snapshot() {
    std::lock_guard<std::mutex> guard(mutex_);
    RefreshLocked();
    return tree_;
}

std::string RegistryFilePath() {
    return JoinPath(DataHome(), "registry.txt");
}

// A store put in place by ScopedRegistryStore comes first. Otherwise a function-local static is
// built on first use, backed by the data-home file and the live connection state.
RegistryStore& CurrentRegistryStore() {
    if (RegistryStore* store = g_current.load()) {
        return *store;
    }
    static RegistryStore fileStore(RegistryFilePath, ReadLiveConnectionState);
    return fileStore;
}

// Puts `store` in place and remembers the previous one, so nested scopes restore in reverse order;
// `store` must outlive the scope.
ScopedRegistryStore::ScopedRegistryStore(RegistryStore& store)
    : previous_(g_current.exchange(&store)) {}

ScopedRegistryStore::~ScopedRegistryStore() {
    g_current.store(previous_);
}

}  // namespace platform
