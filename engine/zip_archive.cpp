#include "engine/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace engine {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kEndOfDirectory64 = 0x06064b50;
constexpr std::uint32_t kEndOfDirectory64Locator = 0x07064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kStored = 0, kDeflated = 8;
constexpr std::uint16_t kEncrypted = 0x0001;

// Little-endian fields at an offset already checked to be inside the bytes.
std::uint64_t Field(std::string_view bytes, std::uint64_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

bool Inside(std::string_view bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && length <= bytes.size() - at;
}

}  // namespace

bool ZipArchive::open(std::string_view bytes) {
    bytes_ = bytes;
    entries_.clear();
    if (bytes.size() < 22) {
        return false;
    }
    // The end record sits in the last 22 bytes plus a comment of up to 64 KB.
    std::uint64_t end = bytes.size() - 22;
    const std::uint64_t earliest = bytes.size() > 22 + 0xFFFF ? bytes.size() - 22 - 0xFFFF : 0;
    while (Field(bytes, end, 4) != kEndOfDirectory) {
        if (end == earliest) {
            return false;
        }
        --end;
    }
    if (Field(bytes, end + 4, 2) != 0 || Field(bytes, end + 6, 2) != 0) {
        return false;  // split over disks
    }
    std::uint64_t count = Field(bytes, end + 10, 2);
    std::uint64_t directorySize = Field(bytes, end + 12, 4);
    std::uint64_t directory = Field(bytes, end + 16, 4);
    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directory == 0xFFFFFFFF) && end >= 20 &&
        Field(bytes, end - 20, 4) == kEndOfDirectory64Locator) {
        std::uint64_t record = Field(bytes, end - 20 + 8, 8);
        if (!Inside(bytes, record, 56) || Field(bytes, record, 4) != kEndOfDirectory64) {
            return false;
        }
        count = Field(bytes, record + 32, 8);
        directorySize = Field(bytes, record + 40, 8);
        directory = Field(bytes, record + 48, 8);
    }
    if (!Inside(bytes, directory, directorySize) || count > directorySize / 46) {
        return false;
    }
    std::uint64_t at = directory;
    const std::uint64_t stop = directory + directorySize;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (stop - at < 46 || Field(bytes, at, 4) != kDirectoryEntry) {
            return false;
        }
        Entry entry;
        entry.flags = static_cast<std::uint16_t>(Field(bytes, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(Field(bytes, at + 10, 2));
        entry.crc = static_cast<std::uint32_t>(Field(bytes, at + 16, 4));
        entry.compressedSize = Field(bytes, at + 20, 4);
        entry.size = Field(bytes, at + 24, 4);
        const std::uint64_t nameLength = Field(bytes, at + 28, 2);
        const std::uint64_t extraLength = Field(bytes, at + 30, 2);
        const std::uint64_t commentLength = Field(bytes, at + 32, 2);
        entry.localHeader = Field(bytes, at + 42, 4);
        const std::uint64_t length = 46 + nameLength + extraLength + commentLength;
        if (stop - at < length) {
            return false;
        }
        // Sizes and offsets too large for their fields are in the zip64 extra field, in order.
        std::uint64_t extra = at + 46 + nameLength;
        const std::uint64_t extraEnd = extra + extraLength;
        while (extraEnd - extra >= 4) {
            const std::uint64_t tag = Field(bytes, extra, 2);
            const std::uint64_t dataLength = Field(bytes, extra + 2, 2);
            if (extraEnd - extra - 4 < dataLength) {
                return false;
            }
            if (tag == 0x0001) {
                std::uint64_t value = extra + 4;
                for (std::uint64_t* field :
                     {&entry.size, &entry.compressedSize, &entry.localHeader}) {
                    if (*field == 0xFFFFFFFF) {
                        if (extra + 4 + dataLength - value < 8) {
                            return false;
                        }
                        *field = Field(bytes, value, 8);
                        value += 8;
                    }
                }
            }
            extra += 4 + dataLength;
        }
        entries_.emplace(std::string(bytes.substr(at + 46, nameLength)), entry);
        at += length;
    }
    return true;
}

std::uint64_t ZipArchive::size(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? 0 : found->second.size;
}

bool ZipArchive::read(const std::string& name, std::string& out, std::uint64_t maxSize) const {
    out.clear();
    auto found = entries_.find(name);
    if (found == entries_.end()) {
        return false;
    }
    const Entry& entry = found->second;
    if (entry.size > maxSize || (entry.flags & kEncrypted) ||
        (entry.method != kStored && entry.method != kDeflated) ||
        !Inside(bytes_, entry.localHeader, 30) ||
        Field(bytes_, entry.localHeader, 4) != kLocalHeader) {
        return false;
    }
    const std::uint64_t data = entry.localHeader + 30 + Field(bytes_, entry.localHeader + 26, 2) +
                               Field(bytes_, entry.localHeader + 28, 2);
    if (!Inside(bytes_, data, entry.compressedSize) ||
        (entry.method == kStored && entry.compressedSize != entry.size)) {
        return false;
    }
    const std::string_view packed = bytes_.substr(data, entry.compressedSize);
    if (entry.method == kStored) {
        out.assign(packed);
    } else {
        out.resize(entry.size);
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            out.clear();
            return false;
        }
        // Pieces of at most UINT_MAX bytes: zlib counts in unsigned ints.
        std::uint64_t in = 0, produced = 0;
        int status = Z_OK;
        while (status == Z_OK) {
            const std::uint64_t inPiece = std::min<std::uint64_t>(packed.size() - in, UINT_MAX);
            const std::uint64_t outPiece = std::min<std::uint64_t>(out.size() - produced, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data())) + in;
            stream.avail_in = static_cast<uInt>(inPiece);
            stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
            stream.avail_out = static_cast<uInt>(outPiece);
            status = inflate(&stream, Z_FINISH);
            in += inPiece - stream.avail_in;
            produced += outPiece - stream.avail_out;
            if (status == Z_BUF_ERROR && produced < out.size() && in < packed.size()) {
                status = Z_OK;  // a piece boundary, not the end of the data
            }
        }
        inflateEnd(&stream);
        // A stream that ends early, or would give more than the directory says, is damaged.
        if (status != Z_STREAM_END || produced != entry.size) {
            out.clear();
            return false;
        }
    }
    std::uint64_t crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t done = 0; done < out.size();) {
        const std::uint64_t piece = std::min<std::uint64_t>(out.size() - done, UINT_MAX);
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(out.data()) + done, static_cast<uInt>(piece));
        done += piece;
    }
    if (crc != entry.crc) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace engine
