#include "engine/font_set_stamp.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/content_hash.h"
#include "engine/font_set_warm_up.h"
#include "engine/layout_cache.h"
#include "engine/record_bytes.h"
#include "platform/base/paths.h"

namespace engine {

namespace {

// What fontconfig reads its configuration and fonts from, besides the files themselves.
constexpr std::array<const char*, 7> kSteeringVariables = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME"};

// Bounds of a record, so that a forged one cannot make a reader allocate much: a real one holds
// a few dozen paths (a few hundred with many font packages).
constexpr std::uint32_t kMaxPaths = 4096;
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxIdentity = 64;

// When the engine was loaded: fontconfig cannot have read anything before.
const std::int64_t g_loadedAt = static_cast<std::int64_t>(std::time(nullptr));

struct PathState {
    bool present = false;
    std::array<std::uint64_t, 7> fields{};  // device, inode, size, modified and changed (s, ns)

    bool operator==(const PathState&) const = default;
};

PathState StateOf(const char* path) {
    PathState state;
    struct stat info {};
    if (stat(path, &info) == 0) {
        state.present = true;
        state.fields = {static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size),
                        static_cast<std::uint64_t>(info.st_mtim.tv_sec),
                        static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
                        static_cast<std::uint64_t>(info.st_ctim.tv_sec),
                        static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
    }
    return state;
}

void AppendStrings(FcStrList* list, std::vector<std::string>& paths) {
    if (!list) {
        return;
    }
    while (FcChar8* path = FcStrListNext(list)) {
        paths.emplace_back(reinterpret_cast<const char*>(path));
    }
    FcStrListDone(list);
}

// The user's configuration that fontconfig's stock files include when it exists: created
// later, it would change the font set without touching any path fontconfig read.
void AppendUserConfiguration(std::vector<std::string>& paths) {
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config = configHome && *configHome ? configHome
                         : home && *home           ? platform::JoinPath(home, ".config")
                                                   : "";
    if (!config.empty()) {
        paths.push_back(platform::JoinPath(config, "fontconfig"));
    }
    if (home && *home) {
        paths.push_back(platform::JoinPath(home, ".fonts.conf"));
        paths.push_back(platform::JoinPath(home, ".fonts.conf.d"));
    }
}

// A path's state: absent, or present with its fields.
void WriteState(RecordWriter& writer, const PathState& state) {
    writer.put<std::uint8_t>(state.present ? 1 : 0);
    if (state.present) {
        for (std::uint64_t field : state.fields) {
            writer.put(field);
        }
    }
}

// nullopt when the bytes hold no state.
std::optional<PathState> ReadState(RecordReader& reader) {
    const auto present = reader.get<std::uint8_t>();
    if (present > 1) {
        return std::nullopt;
    }
    PathState state{present == 1, {}};
    for (std::uint64_t& field : state.fields) {
        if (state.present) {
            field = reader.get<std::uint64_t>();
        }
    }
    return reader.ok() ? std::optional(state) : std::nullopt;
}

}  // namespace

FontSetReading ReadFontSet(FcConfig* config) {
    FontSetReading reading;
    ContentHash hash;
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
            const char* path = reinterpret_cast<const char*>(file);
            hash.field(std::string_view(path));
            hash.field(static_cast<std::uint64_t>(index));
            AddFileIdentity(hash, path);
        }
    }
    reading.identity = hash.hex();
    std::vector<std::string>& paths = reading.paths;
    AppendStrings(FcConfigGetConfigFiles(config), paths);
    // A file added beside a configuration file (a local.conf its includes name when present).
    const std::size_t configFiles = paths.size();
    for (std::size_t i = 0; i < configFiles; ++i) {
        const std::size_t slash = paths[i].rfind('/');
        if (slash != std::string::npos && slash > 0) {
            paths.push_back(paths[i].substr(0, slash));
        }
    }
    AppendStrings(FcConfigGetConfigDirs(config), paths);
    // Every folder fontconfig scanned, subfolders included: a font added or removed changes the
    // time of its folder.
    AppendStrings(FcConfigGetFontDirs(config), paths);
    AppendUserConfiguration(paths);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return reading;
}

std::optional<std::string> MakeFontSetStamp(const FontSetReading& reading,
                                            std::int64_t settledBefore) {
    if (reading.identity.size() > kMaxIdentity || reading.paths.size() > kMaxPaths) {
        return std::nullopt;
    }
    RecordWriter writer;
    writer.put(static_cast<std::uint32_t>(FcGetVersion()));
    writer.text(reading.identity);
    writer.put(static_cast<std::uint32_t>(kSteeringVariables.size()));
    for (const char* name : kSteeringVariables) {
        const char* value = std::getenv(name);
        if (value && std::strlen(value) > kMaxText) {
            return std::nullopt;
        }
        writer.text(name);
        writer.put<std::uint8_t>(value ? 1 : 0);
        writer.text(value ? value : "");
    }
    writer.put(static_cast<std::uint32_t>(reading.paths.size()));
    for (const std::string& path : reading.paths) {
        if (path.size() > kMaxText || path.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        const PathState state = StateOf(path.c_str());
        // Changed while fontconfig may have been reading it (timestamps lag the clock by a tick).
        if (state.present && static_cast<std::int64_t>(state.fields[5]) >= settledBefore) {
            return std::nullopt;
        }
        writer.text(path);
        WriteState(writer, state);
    }
    return writer.take();
}

std::optional<std::string> CheckFontSetStamp(std::string_view record) {
    RecordReader reader(record);
    const auto version = reader.get<std::uint32_t>();
    const std::string_view identity = reader.text(kMaxIdentity);
    if (!reader.ok() || version != static_cast<std::uint32_t>(FcGetVersion()) || identity.empty()) {
        return std::nullopt;
    }
    if (reader.get<std::uint32_t>() != kSteeringVariables.size() || !reader.ok()) {
        return std::nullopt;
    }
    for (const char* name : kSteeringVariables) {
        const std::string_view recordedName = reader.text(kMaxText);
        const auto set = reader.get<std::uint8_t>();
        const std::string_view recordedValue = reader.text(kMaxText);
        if (!reader.ok() || recordedName != name || set > 1) {
            return std::nullopt;
        }
        const char* value = std::getenv(name);
        if ((value != nullptr) != (set == 1) || (value && recordedValue != value)) {
            return std::nullopt;
        }
    }
    const auto count = reader.get<std::uint32_t>();
    if (!reader.ok() || count > kMaxPaths) {
        return std::nullopt;
    }
    std::string path;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view recordedPath = reader.text(kMaxText);
        const std::optional<PathState> recorded = ReadState(reader);
        if (!recorded || recordedPath.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        path.assign(recordedPath);
        if (StateOf(path.c_str()) != *recorded) {
            return std::nullopt;
        }
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return std::string(identity);
}

std::string FontSetStampKey() {
    return ContentHash().field("installed font set stamp").field(EngineBuildIdentity()).hex();
}

std::string ReadFontSetIdentity() {
    // Read once: a build identity read again while the process exits may be gone already.
    const std::string key = LayoutCacheLimit() > 0 ? FontSetStampKey() : std::string();
    if (!key.empty()) {
        if (auto record = LoadCachedRecord(key, kFontSetStampTag)) {
            if (auto identity = CheckFontSetStamp(*record)) {
                return *identity;
            }
        }
    }
    if (!StartFontconfig()) {
        return ContentHash().hex();
    }
    FcConfig* config = FcConfigReference(nullptr);
    if (!config) {
        return ContentHash().hex();
    }
    const FontSetReading reading = ReadFontSet(config);
    FcConfigDestroy(config);
    if (!key.empty()) {
        // A second's margin: file times come from a clock that lags the real one.
        if (auto record = MakeFontSetStamp(reading, g_loadedAt - 1)) {
            StoreCachedRecord(key, kFontSetStampTag, *record);
        }
    }
    return reading.identity;
}

}  // namespace engine
