#include "foundation/file_writer.h"

#include "platform/base/text.h"

namespace {

// Download paths are limited to 511 UTF-16 units (a 512-unit buffer with its terminator);
// callers size their names to fit.
constexpr size_t kMaxPathUnits = 511;

}  // namespace

bool FileWriter::open(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    if (platform::WideToUtf16(platform::Utf8ToWide(path)).size() > kMaxPathUnits) {
        return false;
    }
    return file_.Create(path);
}

bool FileWriter::write(const void* bytes, std::size_t count) {
    if (!file_.IsOpen()) {
        return false;
    }
    return count == 0 || (bytes != nullptr && file_.Write(bytes, count));
}

bool FileWriter::close() {
    return file_.Close();
}
