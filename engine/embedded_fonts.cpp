#include "engine/embedded_fonts.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "engine/book.h"
#include "engine/content_hash.h"
#include "engine/font_set_warm_up.h"
#include "engine/font_unwrap.h"
#include "engine/layout_cache.h"
#include "engine/url_text.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"

namespace engine {

namespace {

// Larger "fonts" are not worth handing to the font stack.
constexpr std::size_t kMaxFontBytes = 32u << 20;

std::mutex g_mutex;
std::set<std::string> g_registered;
std::set<std::string> g_registeringBooks;
constexpr char kKeptSuffix[] = ".kept";
std::atomic<std::uint64_t> g_generation{0};
std::string g_folder;

// At exit: the application fonts go with their files (which also lets a leak checker see
// fontconfig's records of them freed).
void RemoveFonts() {
    if (!g_registered.empty()) {
        FcConfigAppFontClear(nullptr);
    }
    std::error_code error;
    std::filesystem::remove_all(g_folder, error);
}

// The process's private folder (mode 0700), made on first use.
const std::string& FontFolder() {
    if (g_folder.empty()) {
        std::error_code error;
        std::string base = std::filesystem::temp_directory_path(error).string();
        std::string pattern = platform::JoinPath(error ? "/tmp" : base, "tq-fonts-XXXXXX");
        if (mkdtemp(pattern.data())) {
            g_folder = pattern;
            std::atexit(RemoveFonts);
        }
    }
    return g_folder;
}

bool ReadSource(const Book& book, const std::string& source, std::string& bytes) {
    if (source.rfind("data:", 0) == 0) {
        auto data = ParseDataUrl(source);
        if (!data) {
            return false;
        }
        bytes = std::move(data->second);
        return true;
    }
    return book.entryBytes(source, bytes);
}

// What FreeType reads of each font file, once per registration however many faces name it.
class FontQueries {
public:
    FontQueries() = default;
    FontQueries(const FontQueries&) = delete;
    FontQueries& operator=(const FontQueries&) = delete;
    ~FontQueries() {
        for (auto& [file, pattern] : patterns_) {
            if (pattern) {
                FcPatternDestroy(pattern);
            }
        }
    }
    // A copy for the caller to own, or null when the file is no font.
    FcPattern* query(const std::string& file) {
        auto found = patterns_.find(file);
        if (found == patterns_.end()) {
            int count = 0;
            found =
                patterns_
                    .emplace(file, FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()),
                                                   0, nullptr, &count))
                    .first;
        }
        return found->second ? FcPatternDuplicate(found->second) : nullptr;
    }

private:
    std::map<std::string, FcPattern*> patterns_;
};

bool AddFace(const CssFontFace& face, const std::string& file, FontQueries& queries) {
    FcPattern* pattern = queries.query(file);
    if (!pattern) {
        return false;
    }
    // The application set exists only once a file was added to it.
    if (!FcConfigGetFonts(nullptr, FcSetApplication) &&
        !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()))) {
        FcPatternDestroy(pattern);
        return false;
    }
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    // The book's name for the face, and its weight and style as the rule declares them.
    FcPatternDel(pattern, FC_FAMILY);
    FcPatternDel(pattern, FC_FAMILYLANG);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
    FcPatternDel(pattern, FC_WEIGHT);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(face.weight));
    FcPatternDel(pattern, FC_SLANT);
    FcPatternAddInteger(pattern, FC_SLANT, face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!set || !FcFontSetAdd(set, pattern)) {
        FcPatternDestroy(pattern);
        return false;
    }
    return true;
}

// The font of one @font-face source as the font stack reads it, in the process's folder: kept
// from the book's last opening, or read out of the container (and kept for the next). Empty
// when it cannot be read; `registeredKey` names the font: its source in this book when kept,
// else its bytes.
std::string FontFile(const Book& book, const std::string& source, const std::string& bookIdentity,
                     std::string& registeredKey) {
    if (FontFolder().empty()) {
        return {};
    }
    const std::string cacheKey = bookIdentity.empty()
                                     ? std::string()
                                     : ContentHash().field(bookIdentity).field(source).hex();
    const std::string keptFile =
        cacheKey.empty() ? std::string() : platform::JoinPath(FontFolder(), cacheKey + kKeptSuffix);
    if (!cacheKey.empty() &&
        (platform::FileExists(keptFile) || LoadCachedFont(cacheKey, keptFile))) {
        registeredKey = cacheKey;
        return keptFile;
    }
    std::string bytes;
    if (!ReadSource(book, source, bytes) || bytes.empty() || bytes.size() > kMaxFontBytes) {
        return {};
    }
    if (IsWebFont(bytes)) {
        std::optional<std::string> plain = UnwrapWebFont(bytes, kMaxFontBytes);
        if (!plain) {
            return {};
        }
        bytes = std::move(*plain);
    }
    if (!cacheKey.empty()) {
        StoreCachedFont(cacheKey, bytes);
        if (LoadCachedFont(cacheKey, keptFile)) {
            registeredKey = cacheKey;
            return keptFile;
        }
    }
    registeredKey = ContentHash().add(bytes).hex();
    std::string file = platform::JoinPath(FontFolder(), registeredKey + ".font");
    // Scratch for this process alone: no need to wait for the disk.
    if (!platform::FileExists(file) && !platform::WriteFileReplacing(file, bytes, 0600)) {
        return {};
    }
    return file;
}

}  // namespace

bool RegisterEmbeddedFonts(const Book& book, const std::vector<CssFontFace>& faces,
                           const std::string& bookIdentity, std::vector<std::string>* warnings) {
    bool added = false;
    // Adding a face starts fontconfig unless the warm-up has.
    WaitForFontSetWarmUp();
    std::lock_guard lock(g_mutex);
    // Many faces may name one source: it is read, unwrapped and queried once.
    std::map<std::string, std::pair<std::string, std::string>> sourceFiles;  // file, its key
    FontQueries queries;
    for (const CssFontFace& face : faces) {
        if (face.family.empty()) {
            continue;
        }
        bool loaded = false;
        for (const std::string& source : face.sources) {
            auto known = sourceFiles.find(source);
            if (known == sourceFiles.end()) {
                std::string key;
                std::string file = FontFile(book, source, bookIdentity, key);
                known = sourceFiles.emplace(source, std::make_pair(std::move(file), std::move(key)))
                            .first;
            }
            const std::string& file = known->second.first;
            const std::string& bytesKey = known->second.second;
            if (file.empty()) {
                continue;
            }
            std::string key = face.family + '\n' + std::to_string(face.weight) + '\n' +
                              (face.italic ? "i" : "n") + '\n' + bytesKey;
            if (g_registered.count(key)) {
                loaded = true;
                break;
            }
            if (AddFace(face, file, queries)) {
                g_registered.insert(key);
                loaded = added = true;
                break;
            }
        }
        if (!loaded && warnings) {
            warnings->push_back("W_FONT_UNREADABLE the embedded font \"" + face.family +
                                "\" could not be read");
        }
    }
    if (added) {
        g_registeringBooks.insert(bookIdentity);
        ++g_generation;
    }
    return added;
}

std::uint64_t EmbeddedFontGeneration() {
    return g_generation.load();
}

bool EmbeddedFontsOnlyFrom(const std::string& bookIdentity) {
    std::lock_guard lock(g_mutex);
    return g_registeringBooks.empty() || (!bookIdentity.empty() && g_registeringBooks.size() == 1 &&
                                          *g_registeringBooks.begin() == bookIdentity);
}

bool IsEmbeddedFontFile(const std::string& file) {
    std::lock_guard lock(g_mutex);
    return !g_folder.empty() && file.size() > g_folder.size() + 1 &&
           file.compare(0, g_folder.size(), g_folder) == 0 && file[g_folder.size()] == '/';
}

std::string KeptFontKeyOf(const std::string& file) {
    const std::size_t suffix = sizeof(kKeptSuffix) - 1;
    if (!IsEmbeddedFontFile(file) || file.size() <= suffix ||
        file.compare(file.size() - suffix, suffix, kKeptSuffix) != 0) {
        return {};
    }
    std::lock_guard lock(g_mutex);
    const std::string folder = g_folder + '/';
    std::string key = file.substr(folder.size(), file.size() - folder.size() - suffix);
    return key.find('/') == std::string::npos ? key : std::string();
}

std::string KeptFontFile(const std::string& key) {
    std::lock_guard lock(g_mutex);
    if (LayoutCacheLimit() == 0 || FontFolder().empty()) {
        return {};
    }
    std::string file = platform::JoinPath(FontFolder(), key + kKeptSuffix);
    // LoadCachedFont refuses anything but a key of the cache.
    return platform::FileExists(file) || LoadCachedFont(key, file) ? file : std::string();
}

}  // namespace engine
