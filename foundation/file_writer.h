#pragma once

// A file written from start to end, as the HTTP client stores a downloaded body.

#include <cstddef>
#include <string>

#include "platform/base/files.h"

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates the file at the UTF-8 path, truncating one that exists; a path longer than the
    // system allows fails. An open file is closed first.
    bool open(const std::string& path);
    // True when every byte was written; false without an open file.
    bool write(const void* bytes, std::size_t count);
    // True when the close succeeded; false without an open file.
    bool close();
    // The errno of the last failed open, write or close (platform::IsNoSpaceError tells a full
    // disk); 0 when none failed.
    int lastError() const { return file_.LastError(); }

private:
    platform::FileWriteHandle file_;
};
