#pragma once

// The file format of our resource modules (the language module "TQQuillet.XXXX.mui" and the
// graphics module "TQQuilletGraphics.dll"): a header, a table of entries (type name, numeric
// id, offset and size of the data) and the data. All numbers are little-endian.
//
//   8 bytes  magic "TQRES" 0 0 1
//   u32      entry count
//   entries  u16 type-name length, type name (ASCII), u32 id, u32 offset, u32 size
//   data     referred to by offset (from the start of the file) and size
//
// Types the program uses: "STRING" (UTF-8 text), "MENUBAR" (menu-bar source text, see
// menu_bar.h), "PNG" (a PNG file).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ModuleEntry {
    std::string type;
    std::uint32_t id = 0;
    std::string data;
};

struct ModuleEntryView {
    std::string type;
    std::uint32_t id = 0;
    std::string_view data;
};

// Fails (with `error`) on a duplicate (type, id) or an oversized module.
bool SerializeModule(const std::vector<ModuleEntry>& entries, std::string* bytes,
                     std::string* error);
// Checks the whole file: every entry inside the file, no duplicate (type, id). The views point
// into `bytes`.
bool ParseModule(std::string_view bytes, std::vector<ModuleEntryView>* entries, std::string* error);

}  // namespace platform
