/*
 * Builds WOFF and WOFF2 files out of a plain sfnt font. WrapAsWoff reads the font's table
 * directory and compresses each table with zlib. It then writes the WOFF header, one 20-byte
 * directory entry per table, and the table data, each table padded to four bytes. WrapAsWoff2
 * passes the whole font to the woff2 encoder. The small helpers read and write big-endian fields.
 */
#include "tests/engine/web_font_wrap.h"

#include <woff2/encode.h>
#include <zlib.h>

#include <cstdint>

namespace enginetest {

namespace {

// Reads the big-endian 32-bit value that starts at byte offset at. The caller keeps at + 4 within
// bytes.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

void Append32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

void Append16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

}  // namespace

std::string WrapAsWoff(const std::string& font) {
    // The table count is the big-endian 16-bit field in bytes 4 and 5 of the sfnt header.
    const std::uint16_t tables = static_cast<std::uint16_t>((font[4] << 8) | (font[5] & 0xFF));
    std::string directory, data;
    // Table data begins after the 44-byte WOFF header and one 20-byte directory entry per table.
    // With 10 tables it begins at 44 + 200 = 244.
    const std::size_t dataStart = 44 + std::size_t{tables} * 20;
    for (std::uint16_t i = 0; i < tables; ++i) {
        // Each sfnt table record is 16 bytes long and follows the 12-byte header, in the order
        // tag, checksum, offset, length. That is why offset and length are read at +8 and +12.
        const std::size_t entry = 12 + std::size_t{i} * 16;
        const std::uint32_t offset = Get32(font, entry + 8), length = Get32(font, entry + 12);
        std::string table = font.substr(offset, length);
        uLongf packedLength = compressBound(length);
        std::string packed(packedLength, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                  reinterpret_cast<const Bytef*>(table.data()), length, 9);
        packed.resize(packedLength);
        // A table that zlib does not make smaller is stored raw. The directory then gives the same
        // compressed and original length for it.
        const std::string& stored = packed.size() < table.size() ? packed : table;
        Append32(directory, Get32(font, entry));  // tag
        Append32(directory, static_cast<std::uint32_t>(dataStart + data.size()));
        Append32(directory, static_cast<std::uint32_t>(stored.size()));
        Append32(directory, length);
        Append32(directory, Get32(font, entry + 4));  // checksum
        data += stored;
        // Rounds the data up to a multiple of four so the next table's offset stays aligned: 13
        // bytes grow to 16.
        data.resize((data.size() + 3) & ~std::size_t{3}, '\0');
    }
    std::string woff = "wOFF";
    Append32(woff, Get32(font, 0));
    Append32(woff, static_cast<std::uint32_t>(dataStart + data.size()));
    Append16(woff, tables);
    Append16(woff, 0);
    Append32(woff, static_cast<std::uint32_t>(font.size()));
    Append32(woff, 0x00010000);  // version 1.0
    woff.append(20, '\0');       // no metadata, no private data
    return woff + directory + data;
}

std::string WrapAsWoff2(const std::string& font) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(font.data());
    // The buffer is sized by the encoder's own worst-case bound. On the call, length passes in the
    // capacity and comes back as the number of bytes written.
    std::string out(woff2::MaxWOFF2CompressedSize(data, font.size()), '\0');
    std::size_t length = out.size();
    woff2::WOFF2Params params;
    params.brotli_quality = 4;  // the encoder's best takes a second a font
    if (!woff2::ConvertTTFToWOFF2(data, font.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                                  &length, params)) {
        return {};
    }
    out.resize(length);
    return out;
}

}  // namespace enginetest
