#pragma once

// The installed font set's identity (part of the layout cache's key) without starting
// fontconfig. Reading it the slow way starts fontconfig (its configuration, 35 files here, about
// 6 ms) and stats every installed font; a warm reopen would wait for that before its first
// screen. So the identity is kept in the layout cache beside a stamp of what fontconfig read it
// from: its configuration files and folders, every font folder it scanned (subfolders
// included) and the environment variables that steer it, each with what `stat` said of it. A
// later process stats those few dozen paths; when none changed and the environment is the same,
// fontconfig would find the same fonts, and the kept identity stands.
//
// This is fontconfig's own notion of up to date: it judges its caches by the times of its
// configuration files and font folders. A font file replaced in place, its folder untouched,
// is seen by neither (installers write a new file and rename it, which touches the folder).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace engine {

// What the slow way found: the identity and the paths fontconfig read the fonts from.
struct FontSetReading {
    std::string identity;
    std::vector<std::string> paths;
};

// Reads `config`'s system font set (a started configuration) and the paths it came from.
FontSetReading ReadFontSet(FcConfig* config);

// The record of a reading: the paths' state and the environment now. nullopt when a path
// changed at or after `settledBefore` (seconds since the epoch): the reading may have missed
// that change, and a record would hide it from every later process. Also nullopt when the
// reading is larger than a record may be.
std::optional<std::string> MakeFontSetStamp(const FontSetReading& reading,
                                            std::int64_t settledBefore);
// The identity a record holds while every path and variable is as recorded; nullopt when one
// changed or the record is damaged.
std::optional<std::string> CheckFontSetStamp(std::string_view record);

// The layout cache's key and tag of this build's record.
std::string FontSetStampKey();
inline constexpr std::string_view kFontSetStampTag = "FSS1";

// The identity: from the record in the layout cache when it holds, else read the slow way
// (fontconfig started) and the record written again. With the cache off, always the slow way,
// and nothing read or written.
std::string ReadFontSetIdentity();

}  // namespace engine
