/*
 * Reads the pixel width and height an image file declares from its first bytes, without decoding
 * it. It tries PNG, WebP, GIF and JPEG in turn by their leading signatures, and returns nothing
 * when none matches or the bytes stop short of the fields. PNG, WebP and GIF keep the size at
 * fixed offsets. For JPEG the segments are walked until a frame header appears.
 */
#include "engine/image_size.h"

#include <cstdint>

namespace engine {

namespace {

// Unsigned, so a byte above 127 is not sign-extended when it is shifted and combined.
unsigned Byte(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

}  // namespace

std::optional<std::pair<int, int>> ImageSizeFromHeader(std::string_view bytes) {
    // PNG's first chunk holds width and height as big-endian 32-bit words at offsets 16 and 20, so
    // 24 bytes are enough.
    if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
        auto read = [&](std::size_t at) {
            return static_cast<int>((Byte(bytes, at) << 24) | (Byte(bytes, at + 1) << 16) |
                                    (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3));
        };
        return std::make_pair(read(16), read(20));
    }
    if (bytes.size() >= 30 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
        // Little-endian: the last byte goes in first and ends up highest. For example, bytes 0x10
        // 0x02 with count 2 give 0x0210, which is 528.
        auto le = [&](std::size_t at, int count) {
            int value = 0;
            for (int k = count - 1; k >= 0; --k) {
                value = (value << 8) | static_cast<int>(Byte(bytes, at + k));
            }
            return value;
        };
        const std::string_view chunk = bytes.substr(12, 4);
        if (chunk == "VP8X") {  // extended: the canvas, less one in 24 bits each
            // Three bytes FF 01 00 read as 0x0001FF, which is 511, plus one makes 512.
            return std::make_pair(le(24, 3) + 1, le(27, 3) + 1);
        }
        if (chunk == "VP8L" && Byte(bytes, 20) == 0x2F) {  // lossless: 14 bits each, less one
            // Four bytes after the 0x2F byte: the low 14 bits hold the width less one, and the
            // next 14 bits hold the height less one.
            const int bits = le(21, 4);
            return std::make_pair((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
        }
        if (chunk == "VP8 " && Byte(bytes, 23) == 0x9D && Byte(bytes, 24) == 0x01 &&
            Byte(bytes, 25) == 0x2A) {  // lossy: after the key frame's start code
            // Only the low 14 bits of each 16-bit field are the size, so the top two bits are
            // masked off.
            return std::make_pair(le(26, 2) & 0x3FFF, le(28, 2) & 0x3FFF);
        }
        return std::nullopt;
    }
    if (bytes.size() >= 10 && bytes.substr(0, 4) == "GIF8") {
        // 16-bit little-endian width and height at offsets 6 and 8.
        return std::make_pair(static_cast<int>(Byte(bytes, 6) | (Byte(bytes, 7) << 8)),
                              static_cast<int>(Byte(bytes, 8) | (Byte(bytes, 9) << 8)));
    }
    if (bytes.size() >= 4 && Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xD8) {
        std::size_t i = 2;
        // Bytes up to i + 8, the last byte of a frame's width, must exist before a marker is read.
        while (i + 9 < bytes.size()) {
            if (Byte(bytes, i) != 0xFF) {
                ++i;
                continue;
            }
            unsigned marker = Byte(bytes, i + 1);
            // Repeated FF bytes pad before a marker byte, so each one is stepped over.
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            std::size_t length = (Byte(bytes, i + 2) << 8) | Byte(bytes, i + 3);
            // Start-of-frame markers lie in C0 to CF, except C4, C8 and CC, which are not frames.
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
            if (frame) {
                // After the two length bytes comes one precision byte, then the height, then the
                // width.
                int height = static_cast<int>((Byte(bytes, i + 5) << 8) | Byte(bytes, i + 6));
                int width = static_cast<int>((Byte(bytes, i + 7) << 8) | Byte(bytes, i + 8));
                return std::make_pair(width, height);
            }
            if (length < 2) {
                break;
            }
            // Steps past the two marker bytes and the segment, whose length counts its own two
            // bytes, to reach the next marker.
            i += 2 + length;
        }
    }
    return std::nullopt;
}

}  // namespace engine
