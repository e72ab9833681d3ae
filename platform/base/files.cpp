/*
 * Implements POSIX file helpers that give the program Win32-like semantics. Every file write goes
 * through WriteAll, which first draws on a byte budget that tests can set to simulate a full disk.
 * Whole-file writes go to a temporary file in the same folder, which is then renamed over the
 * target. The durable variant also calls fsync. Wide-string overloads convert to UTF-8 and forward
 * to the narrow versions. FileWriteHandle owns one descriptor and remembers the errno of its last
 * failure.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/base/memory.h"
#include "platform/base/text.h"

namespace platform {
namespace {

std::atomic<std::uint64_t> g_writeLimit{kNoWriteLimit};

// Takes up to `size` bytes from the test limit; fewer when it runs out.
size_t TakeFromWriteLimit(size_t size) {
    // On failure, compare_exchange_weak reloads left with the current value, and the loop retries.
    // For example, with a budget of 100 and a request for 150, 100 bytes are taken and the budget
    // drops to 0.
    std::uint64_t left = g_writeLimit.load();
    while (left != kNoWriteLimit) {
        const std::uint64_t taken = std::min<std::uint64_t>(left, size);
        if (g_writeLimit.compare_exchange_weak(left, left - taken)) {
            return static_cast<size_t>(taken);
        }
    }
    return size;
}

// The one place where file bytes are written.
bool WriteAll(int fd, const char* data, size_t size) {
    const size_t allowed = TakeFromWriteLimit(size);
    const bool cut = allowed < size;
    size = allowed;
    // write may accept fewer bytes than asked, so the loop advances through the buffer. A signal
    // interruption (EINTR) is retried rather than reported.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    // The allowed prefix is written first, and then the call fails with ENOSPC. A capped test
    // write therefore looks like a disk that filled up mid-write.
    if (cut) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// For example, "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsNoSpaceError(int error) {
    // EDQUOT, an exhausted disk quota, is treated as a full disk.
    return error == ENOSPC || error == EDQUOT;
}

void LimitFileWritesForTests(std::uint64_t bytes) {
    g_writeLimit = bytes;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
    std::error_code error;
    // The error code is not used. Success is judged by whether the folder exists afterwards, so a
    // folder that already existed counts as success.
    std::filesystem::create_directories(path, error);
    return FolderExists(path);
}

bool CreatePrivateFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Each missing folder along the path, from the top down.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // Only folders created here get mode 0700. Folders that already existed keep their modes.
        if (::mkdir(folder.c_str(), 0700) == 0) {
            ::chmod(folder.c_str(), 0700);  // the umask took bits away, or could have
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return FolderExists(path);
}

bool CreatePrivateFile(const std::string& path) {
    // O_EXCL makes creation fail when anything already exists at the path, so an existing file's
    // mode is never changed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
        return true;
    }
    // Anything that already exists at the path counts as success.
    return errno == EEXIST && ::access(path.c_str(), F_OK) == 0;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL (file system does not support the flag) or ENOSYS (kernel lacks renameat2) leads to
    // the fallback. Any other error, including an existing target, fails the call.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Read straight into a buffer of the file's size: large files (books, cached layouts)
    // are neither copied through a small buffer nor grown step by step.
    struct stat info {};
    // A non-regular file, or one whose size is reported as 0, is read only through the small
    // buffer.
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    std::string data;
    if (sized) {
        data.reserve(static_cast<size_t>(info.st_size));
        PopulatePages(data.data(), static_cast<size_t>(info.st_size));
        data.resize(static_cast<size_t>(info.st_size));
    }
    size_t used = 0;
    char buffer[65536];
    for (;;) {
        // Once the expected bytes are in (or the size is unknown), read on through the small
        // buffer until the end.
        const bool inPlace = used < data.size();
        const ssize_t n = inPlace ? ::read(fd, data.data() + used, data.size() - used)
                                  : ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        // If the file grew after fstat, the extra bytes come through the buffer and are appended.
        // If it shrank, the resize after the loop trims the string to used. For example, if stat
        // reports 10 bytes and 12 are read, 10 go in place and 2 are appended.
        if (!inPlace) {
            data.append(buffer, static_cast<size_t>(n));
        }
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(used);
    // contents is changed only on success. Any read error returns before this and leaves it as it
    // was.
    contents.swap(data);
    return true;
}

namespace {

bool WriteThroughTemporary(const std::string& path, std::string_view contents, int mode,
                           bool durable) {
    // The temporary file sits next to the target, so the rename stays within one file system and
    // replaces the target in a single step.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // fchmod sets the requested mode on the descriptor directly, so the umask does not reduce it.
    // mkostemp alone would create the file with mode 0600.
    const bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
                         WriteAll(fd, contents.data(), contents.size()) &&
                         (!durable || ::fsync(fd) == 0);
    // errno is captured before close and unlink can overwrite it. The first failure is the one
    // reported.
    int error = written ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    if (error == 0 && !closed) {
        error = errno;
    }
    if (error == 0 && !RenameReplacing(temporary, path)) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        errno = error;  // the caller hears why, not what the clean-up did
        return false;
    }
    if (durable) {
        // Make the rename itself durable.
        const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents, int mode) {
    return WriteThroughTemporary(path, contents, mode, true);
}

// The target is still replaced in one step, but without fsync the new contents may not survive a
// crash.
bool WriteFileReplacing(const std::string& path, std::string_view contents, int mode) {
    return WriteThroughTemporary(path, contents, mode, false);
}

bool FileExists(const std::wstring& path) {
    return FileExists(WideToUtf8(path));
}
bool FolderExists(const std::wstring& path) {
    return FolderExists(WideToUtf8(path));
}
bool CreateFolder(const std::wstring& path) {
    return CreateFolder(WideToUtf8(path));
}
bool DeleteFile(const std::wstring& path) {
    return DeleteFile(WideToUtf8(path));
}

FileWriteHandle::~FileWriteHandle() {
    Close();
}

bool FileWriteHandle::Create(const std::string& path) {
    // Any descriptor the handle already holds is closed first, so a reused handle does not leak
    // it.
    Close();
    // The file is truncated, and a new one gets mode 0644 reduced by the umask. The fadvise call
    // is only a read-ahead hint, and its result is not checked.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    lastError_ = fd_ >= 0 ? 0 : errno;
    if (fd_ >= 0) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd_ >= 0;
}

bool FileWriteHandle::Write(const void* data, size_t size) {
    if (fd_ < 0) {
        return false;
    }
    // A failed write may still have written part of the data before it stopped.
    if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool FileWriteHandle::Close() {
    if (fd_ < 0) {
        return false;
    }
    const int result = ::close(fd_);
    // fd_ is cleared even when close fails. A second Close then returns false instead of closing a
    // descriptor number that may have been reused.
    fd_ = -1;
    if (result != 0) {
        lastError_ = errno;
    }
    return result == 0;
}

}  // namespace platform
