#pragma once

// Files and folders. Paths are UTF-8; the wide overloads convert.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

bool FileExists(const std::string& path);  // a regular file
bool FolderExists(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolder(const std::string& path);
// The same, for the user's private data (the data home, Books): every folder it makes is
// exactly 0700, whatever the umask; folders that exist keep their modes.
bool CreatePrivateFolder(const std::string& path);
// Makes an empty file of mode exactly 0600, whatever the umask, unless one is there already
// (its mode is then kept). True when the file exists afterwards. For files of the user's
// private data that another writer (SQLite, stdio) then opens.
bool CreatePrivateFile(const std::string& path);
bool DeleteFile(const std::string& path);
// Moves `from` to `to`, atomically replacing `to` when it exists.
bool RenameReplacing(const std::string& from, const std::string& to);
// Moves `from` to `to`; fails, changing nothing, when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
bool ReadWholeFile(const std::string& path, std::string& contents);
// Replaces the file's contents so that a crash at any moment leaves either the old file or the
// new one whole: a temporary file beside it, fsync, then rename. `mode` is the new file's. On
// failure errno tells why (IsNoSpaceError for a full disk).
bool WriteFileAtomically(const std::string& path, std::string_view contents, int mode = 0644);
// The same without waiting for the disk: readers see the old file or the new one whole, but a
// crash may lose the file. For files cheap to lose and checked when read (caches, scratch).
bool WriteFileReplacing(const std::string& path, std::string_view contents, int mode = 0644);

// True for the errno values of a write that failed for want of space (the disk or the user's
// quota is full).
bool IsNoSpaceError(int error);

// Tests: fakes a full disk. Every file write of this process (the file writers here, which
// every file the program writes goes through) fails with ENOSPC once `bytes` more bytes were
// written; kNoWriteLimit writes normally again.
inline constexpr std::uint64_t kNoWriteLimit = ~std::uint64_t{0};
void LimitFileWritesForTests(std::uint64_t bytes);

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
bool CreateFolder(const std::wstring& path);
bool DeleteFile(const std::wstring& path);

// A file opened for writing: created, or truncated when it exists.
class FileWriteHandle {
public:
    FileWriteHandle() = default;
    ~FileWriteHandle();
    FileWriteHandle(const FileWriteHandle&) = delete;
    FileWriteHandle& operator=(const FileWriteHandle&) = delete;

    bool Create(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // True when every byte was written.
    bool Write(const void* data, size_t size);
    bool Close();
    // The errno of the last failed Create, Write or Close; 0 when none failed.
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int lastError_ = 0;
};

}  // namespace platform
