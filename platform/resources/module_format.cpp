/*
 * Writes and reads the resource module layout. SerializeModule validates the entries and computes
 * where the data area starts. It then writes the header, a table giving each entry's offset and
 * size, and the data in table order. ParseModule checks the magic, reads the table through a
 * bounds-checked Reader and returns views into the caller's bytes. It rejects truncated tables,
 * data outside the file and repeated (type, id) pairs.
 */
#include "platform/resources/module_format.h"

#include <cstring>
#include <set>
#include <utility>

namespace platform {
namespace {

constexpr char kMagic[8] = {'T', 'Q', 'R', 'E', 'S', 0, 0, 1};
// Caps the entry count read from a file before the table loop runs.
constexpr std::uint32_t kMaxEntries = 100000;
constexpr std::size_t kMaxTypeLength = 64;

// Little-endian: low byte first.
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

class Reader {
public:
    // Reading starts just after the magic; callers check the magic and the minimum length first.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool U16(std::uint16_t* v) {
        // pos_ never passes bytes_.size(), so this subtraction cannot wrap. A read with too few
        // bytes left fails without moving.
        if (bytes_.size() - pos_ < 2) {
            return false;
        }
        *v = static_cast<std::uint16_t>(Byte(0) | (Byte(1) << 8));
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t* v) {
        if (bytes_.size() - pos_ < 4) {
            return false;
        }
        *v = Byte(0) | (Byte(1) << 8) | (Byte(2) << 16) |
             (static_cast<std::uint32_t>(Byte(3)) << 24);
        pos_ += 4;
        return true;
    }
    bool Text(std::size_t n, std::string* out) {
        if (bytes_.size() - pos_ < n) {
            return false;
        }
        out->assign(bytes_.substr(pos_, n));
        pos_ += n;
        return true;
    }

private:
    std::uint32_t Byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
    std::string_view bytes_;
    std::size_t pos_ = sizeof(kMagic);
};

}  // namespace

bool SerializeModule(const std::vector<ModuleEntry>& entries, std::string* bytes,
                     std::string* error) {
    std::set<std::pair<std::string, std::uint32_t>> seen;
    // The header is magic plus count; each table entry adds 2 length bytes, the name, and 12 bytes
    // of id, offset and size. For one "PNG" entry this gives 8 + 4 + 2 + 3 + 12 = 29, the offset
    // of its data.
    std::size_t tableSize = sizeof(kMagic) + 4;
    for (const ModuleEntry& entry : entries) {
        if (entry.type.empty() || entry.type.size() > kMaxTypeLength) {
            *error = "bad resource type name";
            return false;
        }
        // Type and id together must be unique; the same id under two types is allowed.
        if (!seen.insert({entry.type, entry.id}).second) {
            *error = "duplicate resource " + entry.type + " " + std::to_string(entry.id);
            return false;
        }
        tableSize += 2 + entry.type.size() + 12;
    }
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    std::size_t offset = tableSize;
    for (const ModuleEntry& entry : entries) {
        // Offsets are u32 from the file start, so the end of every data block must fit in 32 bits.
        if (offset + entry.data.size() > 0xFFFFFFFFu) {
            *error = "module too large";
            return false;
        }
        PutU16(out, static_cast<std::uint16_t>(entry.type.size()));
        out += entry.type;
        PutU32(out, entry.id);
        PutU32(out, static_cast<std::uint32_t>(offset));
        PutU32(out, static_cast<std::uint32_t>(entry.data.size()));
        offset += entry.data.size();
    }
    // Data goes out in table order, matching the offsets just written.
    for (const ModuleEntry& entry : entries) {
        out += entry.data;
    }
    *bytes = std::move(out);
    return true;
}

bool ParseModule(std::string_view bytes, std::vector<ModuleEntryView>* entries,
                 std::string* error) {
    entries->clear();
    // Enough bytes for magic and count, so the count read below cannot fail.
    if (bytes.size() < sizeof(kMagic) + 4 || std::memcmp(bytes.data(), kMagic, 8) != 0) {
        *error = "not a resource module";
        return false;
    }
    Reader reader(bytes);
    std::uint32_t count = 0;
    reader.U32(&count);
    if (count > kMaxEntries) {
        *error = "too many resource entries";
        return false;
    }
    std::set<std::pair<std::string, std::uint32_t>> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t typeLength = 0;
        ModuleEntryView entry;
        std::uint32_t offset = 0, size = 0;
        if (!reader.U16(&typeLength) || typeLength == 0 || typeLength > kMaxTypeLength ||
            !reader.Text(typeLength, &entry.type) || !reader.U32(&entry.id) ||
            !reader.U32(&offset) || !reader.U32(&size)) {
            *error = "truncated resource table";
            return false;
        }
        // Tested as offset first, then size against the remainder, so offset + size is never
        // computed and cannot overflow.
        if (offset > bytes.size() || size > bytes.size() - offset) {
            *error = "resource outside the module";
            return false;
        }
        if (!seen.insert({entry.type, entry.id}).second) {
            *error = "duplicate resource";
            return false;
        }
        // A view into the caller's bytes, which must stay alive as long as the entries.
        entry.data = bytes.substr(offset, size);
        entries->push_back(std::move(entry));
    }
    return true;
}

}  // namespace platform
