/*
 * Passes opening, writing and closing to a platform write handle, and refuses an empty path or one
 * holding a NUL.
 */
#include "foundation/file_writer.h"

bool FileWriter::open(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    return file_.Create(path);
}

bool FileWriter::write(const void* bytes, std::size_t count) {
    if (!file_.IsOpen()) {
        return false;
    }
    // A zero count succeeds without touching the handle, even when the pointer is null.
    return count == 0 || (bytes != nullptr && file_.Write(bytes, count));
}

bool FileWriter::close() {
    return file_.Close();
}
