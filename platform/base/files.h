#pragma once

// Files and folders. Paths are UTF-8; the wide overloads convert.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

bool FileExists(const std::string& path);  // a regular file
bool FolderExists(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolder(const std::string& path);
bool DeleteFile(const std::string& path);
// Moves `from` to `to`, atomically replacing `to` when it exists.
bool RenameReplacing(const std::string& from, const std::string& to);
// Moves `from` to `to`; fails, changing nothing, when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
bool ReadWholeFile(const std::string& path, std::string& contents);
// Replaces the file's contents so that a crash at any moment leaves either the old file or the
// new one whole: a temporary file beside it, fsync, then rename. `mode` is the new file's.
bool WriteFileAtomically(const std::string& path, std::string_view contents, int mode = 0644);
// The same without waiting for the disk: readers see the old file or the new one whole, but a
// crash may lose the file. For files cheap to lose and checked when read (caches, scratch).
bool WriteFileReplacing(const std::string& path, std::string_view contents, int mode = 0644);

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

private:
    int fd_ = -1;
};

}  // namespace platform
