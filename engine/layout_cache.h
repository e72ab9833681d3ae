#pragma once

// Layouts kept on disk so that a book opened again pages at once: one file per spine item and
// set of layout parameters, named by a key of the book's content (not its path: a book
// downloaded again reuses the path), the item, the viewport, the font size, the user style
// sheet, this engine's build and the installed fonts. The folder is bounded in size, the least
// recently used files going first, so deleting a book needs no clean-up. A file that is
// damaged, truncated or inconsistent is removed and the item laid out again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/item_layout.h"

namespace engine {

// The folder; empty restores the default, "LayoutCache" in the data home. The host may set it.
void SetLayoutCacheFolder(const std::string& folder);
std::string LayoutCacheFolder();
// The folder's size bound in bytes the disk gives its files (default 96 MB: mahabharata.epub's
// 2,000 layouts alone take 67 MB of blocks); 0 turns the cache off.
void SetLayoutCacheLimit(std::uint64_t bytes);
std::uint64_t LayoutCacheLimit();
// The folder's bound in files (default 20,000, ten times the most a book of our corpus leaves:
// a small file takes a whole block of the disk, and a folder of too many is slow to list).
void SetLayoutCacheFileLimit(std::uint64_t files);

// This engine's build: its version and the file its code was loaded from (size and time), so a
// new build never reads an older build's layouts.
std::string EngineBuildIdentity();
// The installed fonts (files, faces, sizes and times), read once per process.
std::string InstalledFontSetIdentity();
// Replaces the installed font set's identity (tests); nullopt restores the real one.
void OverrideInstalledFontSetIdentity(std::optional<std::string> identity);

// The cached layout for `key` (32 hex digits), or nullopt.
std::optional<ItemLayout> LoadCachedLayout(const std::string& key);
void StoreCachedLayout(const std::string& key, const ItemLayout& item);
// The screen count of every item of a book for one set of layout parameters: a reopened book
// knows its pages from this one small file and reads each item's layout when it is shown.
std::optional<std::vector<std::uint32_t>> LoadCachedScreenCounts(const std::string& key);
void StoreCachedScreenCounts(const std::string& key, const std::vector<std::uint32_t>& counts);
// A small record of another kind kept under `key`: the bytes stored after a four-byte tag that
// names the kind. nullopt when there is none, when its tag differs or when it fails its check
// (it is removed).
std::optional<std::string> LoadCachedRecord(const std::string& key, std::string_view tag);
void StoreCachedRecord(const std::string& key, std::string_view tag, std::string_view bytes);
// A font the book embeds, as the font stack reads it (out of its container, deobfuscated and
// unwrapped), kept beside the book's layouts under `key` (32 hex digits): a reopen reads no
// font out of the book. Load checks the kept font and makes `file` name it (a link, or a copy
// on another file system), so that trimming the folder never takes a font from under a
// process that uses it; false when there is none or it fails the check (it is removed).
bool LoadCachedFont(const std::string& key, const std::string& file);
void StoreCachedFont(const std::string& key, std::string_view font);
// Removes the least recently used files until the folder is within its bounds. Writing a
// quarter of either bound's worth of files trims the folder too, so that no book, however many
// documents it has, fills the disk before its layout ends.
void TrimLayoutCache();

}  // namespace engine
