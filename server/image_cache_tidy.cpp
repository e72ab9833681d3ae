/*
 * Deletes stale cached files at most two levels below the cache root. TidyImageCache lists the
 * root and passes each hash-named real folder to TidyFolder. TidyFolder lists that folder, expires
 * each regular file whose last access is older than the cycle, and then tries to remove the
 * folder. Every lookup goes through directory descriptors without following symbolic links. Each
 * loop checks the shared abort flag between entries, and the counts accumulate in one struct
 * passed by reference.
 */
#include "server/image_cache_tidy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "server/image_cache_path.h"

namespace {

// The names in an open folder, "." and ".." left out. Read in full first so that deleting
// entries does not disturb the listing.
std::vector<std::string> ListFolder(int folderFd) {
    std::vector<std::string> names;
    // The duplicate goes to fdopendir, which then owns it and closedir closes it; the caller's
    // descriptor stays open for fstatat and unlinkat.
    const int listFd = dup(folderFd);
    if (listFd < 0) {
        return names;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

std::int64_t LastAccessMs(const struct stat& info) {
    // Example: 12 s and 345,678,901 ns give 12,345 ms.
    return static_cast<std::int64_t>(info.st_atim.tv_sec) * 1000 + info.st_atim.tv_nsec / 1000000;
}

// Deletes one regular file of a cache folder when its last access is older than the cycle.
bool ExpireFile(int folderFd, const std::string& name, std::int64_t nowUnixMs,
                std::int64_t maxAgeMs, const std::atomic<bool>& abort) {
    struct stat info {};
    if (abort.load() || fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return false;
    }
    // A file accessed within maxAgeMs is kept: with a 7-day cycle, one last read 6 days ago stays
    // and one read 8 days ago goes.
    if (LastAccessMs(info) + maxAgeMs >= nowUnixMs) {
        return false;
    }
    return unlinkat(folderFd, name.c_str(), 0) == 0;
}

// Walks one hash folder of the root, then removes it when that left it empty.
void TidyFolder(int rootFd, const std::string& folder, std::int64_t nowUnixMs,
                std::int64_t maxAgeMs, const std::atomic<bool>& abort,
                ImageCacheTidyCounts& counts) {
    const int folderFd =
        openat(rootFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    for (const std::string& name : ListFolder(folderFd)) {
        if (abort.load()) {
            break;
        }
        if (ExpireFile(folderFd, name, nowUnixMs, maxAgeMs, abort)) {
            ++counts.filesDeleted;
        }
    }
    close(folderFd);
    // Removing a folder that still holds entries fails, so only folders that are empty after the
    // walk go; this is skipped once abort is set.
    if (!abort.load() && unlinkat(rootFd, folder.c_str(), AT_REMOVEDIR) == 0) {
        ++counts.foldersRemoved;
    }
}

}  // namespace

ImageCacheTidyCounts TidyImageCache(const std::string& root, std::int64_t nowUnixMs,
                                    std::int64_t maxAgeMs, const std::atomic<bool>& abort) {
    ImageCacheTidyCounts counts;
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return counts;
    }
    for (const std::string& name : ListFolder(rootFd)) {
        if (abort.load()) {
            break;
        }
        struct stat info {};
        // The name is checked first, so unrelated entries under a user-chosen root are never even
        // stat-ed.
        if (IsImageCacheFolderName(name) &&
            fstatat(rootFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            TidyFolder(rootFd, name, nowUnixMs, maxAgeMs, abort, counts);
        }
    }
    close(rootFd);
    return counts;
}
