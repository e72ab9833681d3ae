#include "engine/layout_cache.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/content_hash.h"
#include "engine/font_set_stamp.h"
#include "engine/layout_serializer.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"
#include "platform/base/paths.h"
#include "platform/base/version.h"

namespace engine {

namespace {

constexpr char kMagic[8] = {'T', 'Q', 'L', 'A', 'Y', 'O', 'U', 'T'};
constexpr char kSuffix[] = ".layout";
// A kept font is the plain font file followed by a trailer (its checksum, then kFontMagic):
// the font stack reads the tables the font's directory names and never the bytes after them.
constexpr char kFontSuffix[] = ".font";
constexpr char kFontMagic[8] = {'T', 'Q', 'F', 'O', 'N', 'T', '0', '1'};
// Bumped when the layout's meaning changes without its bytes' form changing.
constexpr std::uint64_t kLayoutGeneration = 3;

std::mutex g_mutex;
std::string g_folder;
std::uint64_t g_limit = 96ull << 20;
std::uint64_t g_fileLimit = 20000;
// What was written since the folder was last trimmed, and whether a trim is under way.
std::uint64_t g_writtenFiles = 0;
std::uint64_t g_writtenBytes = 0;
bool g_trimming = false;
std::optional<std::string> g_fontOverride;

bool IsKey(const std::string& key) {
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string PathOf(const std::string& key, const char* suffix = kSuffix) {
    return platform::JoinPath(LayoutCacheFolder(), key + suffix);
}

// A cache file's mapping; a file there that cannot be mapped (an empty one) is removed.
std::unique_ptr<platform::MappedFile> MapCacheFile(const std::string& path) {
    auto mapped = platform::MappedFile::Open(path);
    if (!mapped && platform::FileExists(path)) {
        platform::DeleteFile(path);
    }
    return mapped;
}

std::uint64_t Checksum(const std::string& key, std::string_view payload) {
    return ContentHash().field(key).add(payload).low();
}

}  // namespace

void SetLayoutCacheFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = folder;
}

std::string LayoutCacheFolder() {
    std::lock_guard lock(g_mutex);
    return g_folder.empty() ? platform::JoinPath(platform::DataHome(), "LayoutCache") : g_folder;
}

void SetLayoutCacheLimit(std::uint64_t bytes) {
    std::lock_guard lock(g_mutex);
    g_limit = bytes;
}

std::uint64_t LayoutCacheLimit() {
    std::lock_guard lock(g_mutex);
    return g_limit;
}

void SetLayoutCacheFileLimit(std::uint64_t files) {
    std::lock_guard lock(g_mutex);
    g_fileLimit = files;
}

std::string EngineBuildIdentity() {
    static const std::string identity = [] {
        ContentHash hash;
        hash.field(kLayoutGeneration);
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&EngineBuildIdentity), &info) && info.dli_fname) {
            AddFileIdentity(hash, info.dli_fname);
        }
        return hash.hex();
    }();
    // The version block can be replaced while the process runs (tests); read it every time.
    ContentHash hash;
    hash.field(identity);
    if (auto version = platform::ReadVersionBlock()) {
        for (std::uint16_t part : version->productVersion) {
            hash.field(static_cast<std::uint64_t>(part));
        }
    }
    return hash.hex();
}

std::string InstalledFontSetIdentity() {
    {
        std::lock_guard lock(g_mutex);
        if (g_fontOverride) {
            return *g_fontOverride;
        }
    }
    // Never destroyed: the warm-up thread may still be reading it while the process exits.
    static const std::string* const identity = new std::string(ReadFontSetIdentity());
    return *identity;
}

void OverrideInstalledFontSetIdentity(std::optional<std::string> identity) {
    std::lock_guard lock(g_mutex);
    g_fontOverride = std::move(identity);
}

namespace {

// Reads the payload of a cache file through `parse`; a file that fails any check is removed.
template <typename T, typename Parse>
std::optional<T> LoadFile(const std::string& key, const Parse& parse) {
    if (!IsKey(key) || LayoutCacheLimit() == 0) {
        return std::nullopt;
    }
    std::string path = PathOf(key);
    // Mapped, not read: a book's layouts are megabytes, and copying them into a buffer first
    // was a third of a warm reopen.
    auto mapped = MapCacheFile(path);
    if (!mapped) {
        return std::nullopt;
    }
    const std::string_view bytes = mapped->bytes();
    std::optional<T> value;
    constexpr std::size_t kHeader = sizeof(kMagic) + 8;
    if (bytes.size() >= kHeader && std::equal(kMagic, kMagic + 8, bytes.data())) {
        std::uint64_t stored = 0;
        std::memcpy(&stored, bytes.data() + 8, 8);
        std::string_view payload = bytes.substr(kHeader);
        if (stored == Checksum(key, payload)) {
            value = parse(payload);
        }
    }
    mapped.reset();
    if (!value) {
        platform::DeleteFile(path);
        return std::nullopt;
    }
    // Recently used files are the last to go.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return value;
}

// What the disk gives a file of `bytes`, as most file systems do: whole blocks of 4 KB.
std::uint64_t Allocated(std::uint64_t bytes) {
    return (bytes + 4095) / 4096 * 4096;
}

void NoteWritten(std::uint64_t bytes) {
    bool trim = false;
    {
        std::lock_guard lock(g_mutex);
        ++g_writtenFiles;
        g_writtenBytes += Allocated(bytes);
        trim = !g_trimming && (g_writtenFiles > g_fileLimit / 4 || g_writtenBytes > g_limit / 4);
    }
    if (trim) {
        TrimLayoutCache();
    }
}

void MakeFolder() {
    std::string folder = LayoutCacheFolder();
    if (!platform::FolderExists(folder)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
}

void StoreFile(const std::string& key, const std::string& payload) {
    if (!IsKey(key) || LayoutCacheLimit() == 0) {
        return;
    }
    MakeFolder();
    std::string bytes(kMagic, sizeof(kMagic));
    std::uint64_t checksum = Checksum(key, payload);
    bytes.append(reinterpret_cast<const char*>(&checksum), 8);
    bytes += payload;
    // A failed or lost write only costs a layout next time (every file is checked when read):
    // not worth waiting for the disk, a book's first layout writes a file per document.
    platform::WriteFileReplacing(PathOf(key), bytes);
    NoteWritten(bytes.size());
}

constexpr char kCountsTag[4] = {'S', 'C', 'R', '1'};

}  // namespace

std::optional<ItemLayout> LoadCachedLayout(const std::string& key) {
    return LoadFile<ItemLayout>(
        key, [](std::string_view payload) { return DeserializeLayout(payload); });
}

void StoreCachedLayout(const std::string& key, const ItemLayout& item) {
    // A layout that would take a good part of the cache would push out everything else, and
    // it would be held twice while written: such an item is laid out again on a reopen.
    if (LayoutSizeEstimate(item) > LayoutCacheLimit() / 4) {
        return;
    }
    StoreFile(key, SerializeLayout(item));
}

std::optional<std::vector<std::uint32_t>> LoadCachedScreenCounts(const std::string& key) {
    return LoadFile<std::vector<std::uint32_t>>(
        key, [](std::string_view payload) -> std::optional<std::vector<std::uint32_t>> {
            if (payload.size() < 4 || payload.substr(0, 4) != std::string_view(kCountsTag, 4) ||
                (payload.size() - 4) % 4 != 0) {
                return std::nullopt;
            }
            std::vector<std::uint32_t> counts((payload.size() - 4) / 4);
            std::memcpy(counts.data(), payload.data() + 4, counts.size() * 4);
            // Every item has at least one screen.
            if (std::find(counts.begin(), counts.end(), 0u) != counts.end()) {
                return std::nullopt;
            }
            return counts;
        });
}

void StoreCachedScreenCounts(const std::string& key, const std::vector<std::uint32_t>& counts) {
    std::string payload(kCountsTag, 4);
    payload.append(reinterpret_cast<const char*>(counts.data()), counts.size() * 4);
    StoreFile(key, payload);
}

std::optional<std::string> LoadCachedRecord(const std::string& key, std::string_view tag) {
    if (tag.size() != 4) {
        return std::nullopt;
    }
    return LoadFile<std::string>(key,
                                 [tag](std::string_view payload) -> std::optional<std::string> {
                                     if (payload.size() < 4 || payload.substr(0, 4) != tag) {
                                         return std::nullopt;
                                     }
                                     return std::string(payload.substr(4));
                                 });
}

void StoreCachedRecord(const std::string& key, std::string_view tag, std::string_view bytes) {
    if (tag.size() != 4) {
        return;
    }
    std::string payload(tag);
    payload += bytes;
    StoreFile(key, payload);
}

bool LoadCachedFont(const std::string& key, const std::string& file) {
    if (!IsKey(key) || LayoutCacheLimit() == 0) {
        return false;
    }
    const std::string path = PathOf(key, kFontSuffix);
    auto mapped = MapCacheFile(path);
    if (!mapped) {
        return false;
    }
    std::string_view bytes = mapped->bytes();
    constexpr std::size_t kTrailer = 8 + sizeof(kFontMagic);
    std::uint64_t stored = 0;
    std::string_view font;
    if (bytes.size() > kTrailer &&
        std::equal(kFontMagic, kFontMagic + 8, bytes.data() + bytes.size() - 8)) {
        font = bytes.substr(0, bytes.size() - kTrailer);
        std::memcpy(&stored, bytes.data() + font.size(), 8);
    }
    if (font.empty() || stored != Checksum(key, font)) {
        mapped.reset();
        platform::DeleteFile(path);
        return false;
    }
    platform::DeleteFile(file);
    if (::link(path.c_str(), file.c_str()) != 0 &&
        !platform::WriteFileReplacing(file, font, 0600)) {
        return false;
    }
    // Recently used files are the last to go.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return true;
}

void StoreCachedFont(const std::string& key, std::string_view font) {
    if (!IsKey(key) || LayoutCacheLimit() == 0 || font.empty() ||
        font.size() > LayoutCacheLimit() / 4) {
        return;
    }
    MakeFolder();
    std::string bytes;
    bytes.reserve(font.size() + 8 + sizeof(kFontMagic));
    bytes.append(font);
    const std::uint64_t checksum = Checksum(key, font);
    bytes.append(reinterpret_cast<const char*>(&checksum), 8);
    bytes.append(kFontMagic, sizeof(kFontMagic));
    platform::WriteFileReplacing(PathOf(key, kFontSuffix), bytes);
    NoteWritten(bytes.size());
}

void TrimLayoutCache() {
    std::uint64_t limit = 0, fileLimit = 0;
    {
        std::lock_guard lock(g_mutex);
        if (g_trimming) {
            return;
        }
        g_trimming = true;
        g_writtenFiles = 0;
        g_writtenBytes = 0;
        limit = g_limit;
        fileLimit = g_fileLimit;
    }
    struct Entry {
        std::int64_t time;   // of the last use, in nanoseconds
        std::uint64_t size;  // on the disk
        std::string path;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(LayoutCacheFolder(), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() != kSuffix && it->path().extension() != kFontSuffix) {
            continue;
        }
        // What the file takes on the disk, not its length: a layout of 100 bytes takes a block.
        struct stat info {};
        if (::stat(it->path().c_str(), &info) == 0) {
            const std::uint64_t size = static_cast<std::uint64_t>(info.st_blocks) * 512;
            entries.push_back(
                {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                 size, it->path().string()});
            total += size;
        }
    }
    if (total > limit || entries.size() > fileLimit) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.time < b.time; });
        std::size_t left = entries.size();
        for (const Entry& entry : entries) {
            if (total <= limit && left <= fileLimit) {
                break;
            }
            if (::unlink(entry.path.c_str()) == 0) {
                total -= entry.size;
                --left;
            }
        }
    }
    std::lock_guard lock(g_mutex);
    g_trimming = false;
}

}  // namespace engine
