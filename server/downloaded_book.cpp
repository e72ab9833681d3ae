#include "server/downloaded_book.h"

#include "engine/zip_archive.h"
#include "platform/base/mapped_file.h"

bool IsWholeDownloadedBook(const std::string& path, std::uint64_t announcedLength) {
    // Only the directory is read: a book can be large.
    const std::unique_ptr<platform::MappedFile> file = platform::MappedFile::Open(path);
    if (!file) {
        return false;
    }
    if (announcedLength != 0 && file->bytes().size() != announcedLength) {
        return false;
    }
    return engine::ZipArchive::Open(file->bytes()) != nullptr;
}
