/*
 * Turns web-font bytes into the plain sfnt font they wrap, with UnwrapWebFont choosing the path by
 * the first four bytes. A WOFF font is rebuilt by hand: the sfnt header and table directory are
 * written anew and each table is copied or inflated with zlib into its 4-byte-aligned place. A
 * WOFF2 font goes through the decoder library, bound once per process on first use. On both paths
 * `limit` is checked against the final size before that many bytes are allocated.
 */
#include "engine/font_unwrap.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/shared_library.h"

namespace engine {

namespace {

// Big-endian read, as all WOFF and sfnt fields are; the caller must have checked that at + 4 fits
// in `bytes`.
std::uint32_t Read32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint16_t Read16(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void Put32(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value >> 24);
    out[at + 1] = static_cast<char>(value >> 16);
    out[at + 2] = static_cast<char>(value >> 8);
    out[at + 3] = static_cast<char>(value);
}

void Put16(std::string& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

constexpr std::size_t kWoffHeader = 44;
constexpr std::size_t kWoffEntry = 20;
constexpr std::size_t kSfntHeader = 12;
constexpr std::size_t kSfntEntry = 16;

// The WOFF header is 44 bytes and each directory entry 20, both checked to fit before any field is
// read.
std::optional<std::string> UnwrapWoff(std::string_view bytes, std::size_t limit) {
    if (bytes.size() < kWoffHeader) {
        return std::nullopt;
    }
    // The table count sits at byte 12 of the WOFF header; zero tables, or a directory running past
    // the input, rejects the font.
    const std::uint16_t tables = Read16(bytes, 12);
    if (tables == 0 || kWoffHeader + std::size_t{tables} * kWoffEntry > bytes.size()) {
        return std::nullopt;
    }
    struct Table {
        std::uint32_t tag, offset, compressed, length, checksum;
    };
    std::vector<Table> directory(tables);
    // The output holds the 12-byte sfnt header, 16 bytes per table entry, then every table padded
    // to 4 bytes: two tables of lengths 5 and 8 give 12 + 32 + 8 + 8 = 60.
    std::size_t total = kSfntHeader + std::size_t{tables} * kSfntEntry;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = kWoffHeader + i * kWoffEntry;
        Table& table = directory[i];
        table = {Read32(bytes, at), Read32(bytes, at + 4), Read32(bytes, at + 8),
                 Read32(bytes, at + 12), Read32(bytes, at + 16)};
        // A table's stored bytes must lie inside the input, and compressed data may never be
        // larger than the table it inflates to.
        if (std::size_t{table.offset} + table.compressed > bytes.size() ||
            table.compressed > table.length) {
            return std::nullopt;
        }
        total += (std::size_t{table.length} + 3) & ~std::size_t{3};
        // Checked after each table, so an oversized font is refused before the output string is
        // allocated.
        if (total > limit) {
            return std::nullopt;
        }
    }
    // Zero-filled, so the padding after each table stays zero.
    std::string out(total, '\0');
    Put32(out, 0, Read32(bytes, 4));  // the flavour: the sfnt version it wraps
    Put16(out, 4, tables);
    // searchRange, entrySelector and rangeShift from the largest power of two not above the table
    // count: 11 tables give power 8 and log 3, so 128, 3 and 176 - 128 = 48.
    std::uint16_t power = 1, log = 0;
    while (power * 2u <= tables) {
        power = static_cast<std::uint16_t>(power * 2);
        ++log;
    }
    Put16(out, 6, static_cast<std::uint16_t>(power * 16));
    Put16(out, 8, log);
    Put16(out, 10, static_cast<std::uint16_t>(tables * 16 - power * 16));
    // Tables follow the directory in the order the WOFF lists them, each starting on a 4-byte
    // boundary.
    std::size_t at = kSfntHeader + std::size_t{tables} * kSfntEntry;
    for (std::size_t i = 0; i < tables; ++i) {
        const Table& table = directory[i];
        const std::size_t entry = kSfntHeader + i * kSfntEntry;
        Put32(out, entry, table.tag);
        Put32(out, entry + 4, table.checksum);
        Put32(out, entry + 8, static_cast<std::uint32_t>(at));
        Put32(out, entry + 12, table.length);
        // Equal sizes mean the table was stored uncompressed and is copied as it stands.
        if (table.compressed == table.length) {
            std::memcpy(out.data() + at, bytes.data() + table.offset, table.length);
        } else {
            // Inflation must succeed and fill exactly the declared length, or the font is refused.
            uLongf length = table.length;
            if (uncompress(reinterpret_cast<Bytef*>(out.data() + at), &length,
                           reinterpret_cast<const Bytef*>(bytes.data() + table.offset),
                           table.compressed) != Z_OK ||
                length != table.length) {
                return std::nullopt;
            }
        }
        at += (std::size_t{table.length} + 3) & ~std::size_t{3};
    }
    return out;
}

// libwoff2dec is loaded when the first WOFF2 font is met, as librsvg is for the first SVG:
// few books carry one. Its interface is C++, so the symbols are bound by their mangled names.
struct Woff2 {
    std::size_t (*finalSize)(const std::uint8_t*, std::size_t);
    bool (*convert)(std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t);
};

// Bound once under static initialisation; an unusable library leaves nullptr cached, so later
// WOFF2 fonts fail at once without loading it again.
const Woff2* LoadWoff2() {
    static const Woff2* loaded = []() -> const Woff2* {
        static platform::SharedLibrary library({"libwoff2dec.so.1.0.2", "libwoff2dec.so"});
        static Woff2 api;
        library.bind(api.finalSize, "_ZN5woff221ComputeWOFF2FinalSizeEPKhm");
        library.bind(api.convert, "_ZN5woff217ConvertWOFF2ToTTFEPhmPKhm");
        return library.usable() ? &api : nullptr;
    }();
    return loaded;
}

std::optional<std::string> UnwrapWoff2(std::string_view bytes, std::size_t limit) {
    const Woff2* woff2 = LoadWoff2();
    if (!woff2) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // A final size of 0 means the decoder could not read the font.
    const std::size_t size = woff2->finalSize(data, bytes.size());
    if (size == 0 || size > limit) {
        return std::nullopt;
    }
    std::string out(size, '\0');
    if (!woff2->convert(reinterpret_cast<std::uint8_t*>(out.data()), out.size(), data,
                        bytes.size())) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

bool IsWebFont(std::string_view bytes) {
    return bytes.substr(0, 4) == "wOFF" || bytes.substr(0, 4) == "wOF2";
}

std::optional<std::string> UnwrapWebFont(std::string_view bytes, std::size_t limit) {
    if (bytes.substr(0, 4) == "wOFF") {
        return UnwrapWoff(bytes, limit);
    }
    if (bytes.substr(0, 4) == "wOF2") {
        return UnwrapWoff2(bytes, limit);
    }
    // Anything other than WOFF or WOFF2 is copied unchanged, and `limit` does not apply to it.
    return std::string(bytes);
}

}  // namespace engine
