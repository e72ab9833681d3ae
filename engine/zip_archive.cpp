#include "engine/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "engine/content_hash.h"
#include "platform/base/text.h"

namespace engine {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
constexpr std::uint16_t kZip64Extra = 0x0001;
// No book holds a quarter of a million files; a directory that claims more would only make the
// table of names take hundreds of megabytes.
constexpr std::uint64_t kMaxEntries = 1u << 18;

// Little-endian fields of a record that lies wholly within the bytes (callers check).
std::uint16_t U16(std::string_view bytes, std::uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(std::string_view bytes, std::uint64_t at) {
    return U16(bytes, at) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

std::uint64_t U64(std::string_view bytes, std::uint64_t at) {
    return U32(bytes, at) | static_cast<std::uint64_t>(U32(bytes, at + 4)) << 32;
}

bool Fits(std::string_view bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && length <= bytes.size() - at;
}

// Code page 437's upper half, as zip names without the UTF-8 flag were written on DOS.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// A stored name as UTF-8: flagged or valid UTF-8 as it stands (most tools never set the
// flag), anything else read as code page 437.
std::string EntryName(std::string_view stored, bool flaggedUtf8) {
    if (flaggedUtf8 || platform::ValidUtf8(stored) == stored) {
        return std::string(stored);
    }
    std::wstring wide;
    wide.reserve(stored.size());
    for (char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        wide += byte < 0x80 ? static_cast<wchar_t>(byte)
                            : static_cast<wchar_t>(kCodePage437[byte - 0x80]);
    }
    return platform::WideToUtf8(wide);
}

// The sizes and offset a Zip64 extra field gives for those the entry marks as too large for
// its own fields (all ones), in the field's fixed order. False when the field is cut short.
bool ReadZip64Extra(std::string_view extra, ZipArchive::Entry& entry, bool wideSize,
                    bool widePacked, bool wideOffset) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = U16(extra, at);
        const std::uint16_t length = U16(extra, at + 2);
        if (at + 4 + length > extra.size()) {
            break;
        }
        if (id == kZip64Extra) {
            std::string_view field = extra.substr(at + 4, length);
            std::size_t next = 0;
            for (auto [wide, value] :
                 {std::pair{wideSize, &entry.size}, std::pair{widePacked, &entry.packedSize},
                  std::pair{wideOffset, &entry.localHeader}}) {
                if (!wide) {
                    continue;
                }
                if (next + 8 > field.size()) {
                    return false;
                }
                *value = U64(field, next);
                next += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    return !wideSize && !widePacked && !wideOffset;
}

// Inflates raw deflate data into `out` (sized `wanted`): true when that many bytes came out and,
// `whole`, the stream ended right there (one byte more would be past the size the directory
// gives). zlib counts in 32 bits, so the input and output go in slices.
bool Inflate(const unsigned char* packed, std::uint64_t packedSize, std::uint64_t wanted,
             bool whole, std::string& out) {
    out.resize(wanted);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    std::uint64_t fed = 0, made = 0;
    int status = Z_OK;
    unsigned char spare;
    while (status == Z_OK) {
        if (stream.avail_in == 0 && fed < packedSize) {
            stream.next_in = const_cast<unsigned char*>(packed + fed);
            stream.avail_in =
                static_cast<uInt>(std::min<std::uint64_t>(packedSize - fed, 1u << 30));
            fed += stream.avail_in;
        }
        if (stream.avail_out == 0) {
            if (made == wanted && !whole) {
                break;  // the part asked for is read
            }
            stream.next_out =
                made < wanted ? reinterpret_cast<unsigned char*>(out.data()) + made : &spare;
            stream.avail_out =
                made < wanted ? static_cast<uInt>(std::min<std::uint64_t>(wanted - made, 1u << 30))
                              : 1;
        }
        const uInt before = stream.avail_out;
        const uInt inBefore = stream.avail_in;
        status = inflate(&stream, Z_NO_FLUSH);
        made += before - stream.avail_out;
        if (status == Z_BUF_ERROR) {
            if (stream.avail_in == inBefore && before == stream.avail_out) {
                break;  // no progress: the data is cut short
            }
            status = Z_OK;
        }
    }
    inflateEnd(&stream);
    return made == wanted && (!whole || status == Z_STREAM_END);
}

// The end of central directory record: the last one whose comment ends within the bytes.
std::optional<std::uint64_t> FindEnd(std::string_view bytes) {
    if (bytes.size() < kEndSize) {
        return std::nullopt;
    }
    const std::uint64_t lowest =
        bytes.size() - kEndSize > 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
    for (std::uint64_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
        if (U32(bytes, at) == kEndSignature &&
            at + kEndSize + U16(bytes, at + 20) <= bytes.size()) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(std::string_view bytes) {
    std::unique_ptr<ZipArchive> archive(new ZipArchive(bytes));
    return archive->readDirectory() ? std::move(archive) : nullptr;
}

bool ZipArchive::readDirectory() {
    const std::optional<std::uint64_t> end = FindEnd(bytes_);
    if (!end) {
        return false;
    }
    std::uint64_t count = U16(bytes_, *end + 10);
    std::uint64_t directorySize = U32(bytes_, *end + 12);
    std::uint64_t directoryStart = U32(bytes_, *end + 16);
    std::uint64_t directoryLimit = *end;  // the directory ends before the records after it
    if (U16(bytes_, *end + 4) != 0 || U16(bytes_, *end + 6) != 0 ||
        U16(bytes_, *end + 8) != count) {
        return false;  // an archive split over disks
    }
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryStart == 0xFFFFFFFF) {
        // Zip64: the locator just before the end record names the larger end record.
        if (*end < kZip64LocatorSize ||
            U32(bytes_, *end - kZip64LocatorSize) != kZip64LocatorSignature) {
            return false;
        }
        const std::uint64_t zip64End = U64(bytes_, *end - kZip64LocatorSize + 8);
        if (!Fits(bytes_, zip64End, kZip64EndSize) || zip64End > *end - kZip64LocatorSize ||
            U32(bytes_, zip64End) != kZip64EndSignature || U32(bytes_, zip64End + 16) != 0 ||
            U32(bytes_, zip64End + 20) != 0 ||
            U64(bytes_, zip64End + 24) != U64(bytes_, zip64End + 32)) {
            return false;
        }
        count = U64(bytes_, zip64End + 32);
        directorySize = U64(bytes_, zip64End + 40);
        directoryStart = U64(bytes_, zip64End + 48);
        directoryLimit = zip64End;
    }
    if (directoryStart > directoryLimit || directorySize > directoryLimit - directoryStart ||
        count > directorySize / kDirectoryEntrySize || count > kMaxEntries) {
        return false;
    }
    directoryStart_ = directoryStart;
    entries_.reserve(count);
    const std::uint64_t directoryEnd = directoryStart + directorySize;
    std::uint64_t at = directoryStart;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + kDirectoryEntrySize > directoryEnd || U32(bytes_, at) != kDirectorySignature) {
            return false;
        }
        const std::uint16_t flags = U16(bytes_, at + 8);
        const std::uint16_t nameLength = U16(bytes_, at + 28);
        const std::uint16_t extraLength = U16(bytes_, at + 30);
        const std::uint16_t commentLength = U16(bytes_, at + 32);
        const std::uint64_t next =
            at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (next > directoryEnd) {
            return false;
        }
        Entry entry;
        entry.method = U16(bytes_, at + 10);
        entry.crc = U32(bytes_, at + 16);
        entry.packedSize = U32(bytes_, at + 20);
        entry.size = U32(bytes_, at + 24);
        entry.localHeader = U32(bytes_, at + 42);
        entry.nameLength = nameLength;
        entry.encrypted = (flags & kFlagEncrypted) != 0;
        const std::string_view storedName = bytes_.substr(at + kDirectoryEntrySize, nameLength);
        if (!ReadZip64Extra(bytes_.substr(at + kDirectoryEntrySize + nameLength, extraLength),
                            entry, entry.size == 0xFFFFFFFF, entry.packedSize == 0xFFFFFFFF,
                            entry.localHeader == 0xFFFFFFFF)) {
            return false;
        }
        if (entry.localHeader >= directoryStart ||
            !entries_.emplace(EntryName(storedName, flags & kFlagUtf8Name), entry).second) {
            return false;
        }
        at = next;
    }
    return true;
}

std::string ZipArchive::contentIdentity() const {
    // From the directory's start to the end: the directory, the end records and the comment.
    return ContentHash()
        .field(std::string_view("zip directory"))
        .field(static_cast<std::uint64_t>(bytes_.size()))
        .add(bytes_.substr(directoryStart_))
        .hex();
}

const ZipArchive::Entry* ZipArchive::find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

bool ZipArchive::read(const Entry& entry, std::string& out, std::uint64_t limit) const {
    out.clear();
    if (entry.encrypted || (entry.method != kStored && entry.method != kDeflated)) {
        return false;
    }
    // The local header repeats the name; its extra field may differ from the directory's.
    const std::uint64_t header = entry.localHeader;
    if (!Fits(bytes_, header, kLocalHeaderSize) || U32(bytes_, header) != kLocalSignature ||
        U16(bytes_, header + 26) != entry.nameLength) {
        return false;
    }
    const std::uint64_t data =
        header + kLocalHeaderSize + entry.nameLength + U16(bytes_, header + 28);
    if (data > directoryStart_ || entry.packedSize > directoryStart_ - data) {
        return false;
    }
    const bool whole = limit >= entry.size;
    const std::uint64_t wanted = std::min(limit, entry.size);
    if (wanted > std::numeric_limits<std::size_t>::max() / 2) {
        return false;
    }
    const unsigned char* packed = reinterpret_cast<const unsigned char*>(bytes_.data() + data);
    if (entry.method == kStored) {
        if (entry.packedSize != entry.size) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(packed), wanted);
    } else if (!Inflate(packed, entry.packedSize, wanted, whole, out)) {
        out.clear();
        return false;
    }
    if (whole &&
        crc32_z(0, reinterpret_cast<const unsigned char*>(out.data()), out.size()) != entry.crc) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace engine
