/*
 * Caches the glyphs Pango produces for each word of an item (a run of letters with the spaces
 * after it), so a repeated word is copied from memory instead of shaped again. shape splits an
 * item into words and looks each one up by a hash seeded with the index of its Head (font plus
 * analysis). It shapes all the misses together in one Pango call, splices cached and fresh glyphs
 * into the output with clusters shifted to item offsets, then stores the misses. Entries sit back
 * to back in one byte arena, reached through an open-addressed slot table holding each hash and
 * entry offset plus one. makeRoom grows that table and refuses entries once bytes() would pass the
 * limit; fonts named by heads stay referenced until clear drops everything at once.
 */
#include "engine/shape_cache.h"

#include <pango/pango.h>

#include <algorithm>
#include <cstring>

#include "engine/content_hash.h"
#include "platform/base/text.h"

namespace engine {

namespace {

// An entry in the arena: head index (2 bytes), key size, glyph count, form; the key's bytes;
// then the glyphs. Words and glyph runs longer than a byte can count are never kept.
constexpr std::size_t kEntryHeader = 5;
// These bounds match the entry header: key size and glyph count are one byte each and the head
// index two bytes, so store and addHead refuse anything larger.
constexpr int kMaxKey = 255;
constexpr int kMaxGlyphs = 255;
constexpr std::size_t kMaxHeads = 65535;

// Plain text at rounded positions shapes to glyphs that differ only in id and whole-pixel
// advance: those keep 3 bytes a glyph (id, advance in pixels) instead of PangoGlyphInfo's 20.
// When each glyph stands for one character, its cluster follows from the key's bytes.
enum Form : unsigned char {
    kFull = 0,  // PangoGlyphInfo as it stands, then a cluster byte a glyph
    kCompact = 1,
    kDerivedClusters = 2,
};
// Compact glyph layout: the glyph id's low byte, its high byte, then the advance in whole pixels.
constexpr std::size_t kCompactGlyph = 3;

// Starting slot count of a new table; makeRoom halves it for small byte limits and doubles the
// table to grow it.
constexpr std::size_t kFirstSlots = 256;

// Reads the key eight bytes at a time through memcpy, so unaligned keys are fine, and zero-pads a
// partial last chunk. The seed is the head index, so the same word under two heads starts from
// different values.
std::uint64_t DefaultHash(const char* bytes, std::size_t size, std::uint64_t seed) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    // The size enters the start value, so keys that differ only by trailing zero bytes, which the
    // padding would make alike, still start apart.
    std::uint64_t h = (seed + size + 1) * kMultiplier;
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes, 8);
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    }
    if (size > 0) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, size);
        h = (h ^ chunk) * kMultiplier;
    }
    return MixBits(h);
}

// Whether a glyph can be kept compact. emit rebuilds it with zero offsets and a visual attribute
// of cluster start alone, so it qualifies only with an id in 16 bits, a whole-pixel advance from 0
// to 255, no offsets, cluster start set and colour unset.
bool IsPlainGlyph(const PangoGlyphInfo& info) {
    return info.glyph <= 0xFFFF && info.geometry.width >= 0 &&
           info.geometry.width <= 255 * PANGO_SCALE && info.geometry.width % PANGO_SCALE == 0 &&
           info.geometry.x_offset == 0 && info.geometry.y_offset == 0 &&
           info.attr.is_cluster_start && !info.attr.is_color;
}

}  // namespace

// A null hash selects DefaultHash; nothing is allocated until the first word is stored.
ShapeCache::ShapeCache(std::size_t byteLimit, Hash hash)
    : byteLimit_(byteLimit), hash_(hash ? hash : DefaultHash) {}

// clear drops the font references; the scratch glyph string is freed only here or by
// releaseLargeScratch.
ShapeCache::~ShapeCache() {
    clear();
    if (scratch_) {
        pango_glyph_string_free(scratch_);
    }
}

// Rejects items without a font, right-to-left items (odd bidi level) and any gravity but south.
// shape expects clusters in ascending order and otherwise falls back to shaping the whole item.
bool ShapeCache::Suits(const PangoItem* item) {
    if (!item->analysis.font || (item->analysis.level & 1) ||
        item->analysis.gravity != PANGO_GRAVITY_SOUTH) {
        return false;
    }
    // Colours, lines and rise are painted, not shaped; anything else (font features, letter
    // spacing, shown ignorables) may reach the shaper and keeps the item whole.
    for (GSList* a = item->analysis.extra_attrs; a; a = a->next) {
        switch (static_cast<PangoAttribute*>(a->data)->klass->type) {
            case PANGO_ATTR_FOREGROUND:
            case PANGO_ATTR_UNDERLINE:
            case PANGO_ATTR_STRIKETHROUGH:
            case PANGO_ATTR_RISE:
                break;
            default:
                return false;
        }
    }
    return true;
}

// Entries name heads by index, so heads, slots and arena go together. lastHead_ is reset because
// it indexes heads_, and fonts are unreferenced only once no key names them.
void ShapeCache::clear() {
    // Swapped out, not just emptied: a cleared cache gives its memory back.
    std::vector<Slot>().swap(slots_);
    std::vector<unsigned char>().swap(arena_);
    stored_ = 0;
    heads_.clear();
    lastHead_ = -1;
    for (PangoFont* font : fonts_) {
        g_object_unref(font);
    }
    fonts_.clear();
}

// Runs at the end of every shape, fallback included. The glyph string is freed when its space
// exceeds kScratchGlyphsKept glyphs; batch_ and words_ are swapped for empty ones when their
// capacity exceeds the same count.
void ShapeCache::releaseLargeScratch() {
    if (scratch_ && scratch_->space > kScratchGlyphsKept) {
        pango_glyph_string_free(scratch_);
        scratch_ = nullptr;
    }
    constexpr auto kKept = static_cast<std::size_t>(kScratchGlyphsKept);
    if (batch_.capacity() > kKept) {
        std::string().swap(batch_);
    }
    if (words_.capacity() > kKept) {
        std::vector<Word>().swap(words_);
    }
}

// Both per-glyph arrays of the scratch glyph string, glyph infos and log clusters, counted at
// their allocated space, plus the capacities of batch_ and words_.
std::size_t ShapeCache::scratchBytes() const {
    return (scratch_
                ? static_cast<std::size_t>(scratch_->space) * (sizeof(PangoGlyphInfo) + sizeof(int))
                : 0) +
           batch_.capacity() + words_.capacity() * sizeof(Word);
}

// The figure checked against byteLimit_: table, arena and heads at their sizes, not capacities;
// fonts_ and the scratch buffers are left out.
std::size_t ShapeCache::bytes() const {
    return slots_.size() * sizeof(Slot) + arena_.size() + heads_.size() * sizeof(Head);
}

// A linear search over heads_, skipped when lastHead_ (the index last found or added) already
// matches; -1 when the head was never added.
int ShapeCache::findHead(const Head& head) const {
    if (lastHead_ >= 0 && heads_[static_cast<std::size_t>(lastHead_)] == head) {
        return lastHead_;
    }
    auto found = std::find(heads_.begin(), heads_.end(), head);
    if (found == heads_.end()) {
        return -1;
    }
    lastHead_ = static_cast<int>(found - heads_.begin());
    return lastHead_;
}

// Returns -1 at 65535 heads, the most a two-byte index can name, or when one more Head would pass
// the limit. Each distinct font pointer gets one reference, held until clear, while keys compare
// fonts by pointer.
int ShapeCache::addHead(const Head& head) {
    if (heads_.size() >= kMaxHeads || bytes() + sizeof(Head) > byteLimit_) {
        return -1;
    }
    if (std::find(fonts_.begin(), fonts_.end(), head.font) == fonts_.end()) {
        fonts_.push_back(static_cast<PangoFont*>(g_object_ref(head.font)));
    }
    heads_.push_back(head);
    lastHead_ = static_cast<int>(heads_.size() - 1);
    return lastHead_;
}

// Folds the 64-bit hash into the 32 bits a Slot stores by xoring its halves.
std::uint32_t ShapeCache::hashOf(int head, const char* word, int size) const {
    const std::uint64_t h =
        hash_(word, static_cast<std::size_t>(size), static_cast<unsigned>(head));
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Returns the entry's arena offset, or kMissing. A key over kMaxKey bytes can never have been
// stored, so it misses at once.
std::uint32_t ShapeCache::find(int head, std::uint32_t hash, const char* word, int size) const {
    if (slots_.empty() || size > kMaxKey) {
        return kMissing;
    }
    const std::size_t mask = slots_.size() - 1;
    // Linear probing from hash & mask. The table is kept at most three quarters full, so an empty
    // slot ends every miss.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == 0) {
            return kMissing;
        }
        if (slot.hash != hash) {
            continue;
        }
        // Equal hashes prove nothing: the stored key decides.
        const unsigned char* entry = arena_.data() + slot.entry - 1;
        std::uint16_t entryHead;
        std::memcpy(&entryHead, entry, sizeof entryHead);
        // The head counts too: the same bytes under another head are a different entry.
        if (entryHead == head && entry[2] == size &&
            std::memcmp(entry + kEntryHeader, word, static_cast<std::size_t>(size)) == 0) {
            // Slots hold offset plus one; the caller gets the plain arena offset, which emit and
            // the glyph-count reads expect.
            return slot.entry - 1;
        }
    }
}

// Writes an entry's glyphs and clusters into output arrays that must have room for its glyph
// count. shift, the word's offset in the item, is added to clusters stored relative to the word.
void ShapeCache::emit(std::uint32_t at, int shift, PangoGlyphInfo* infos, int* clusters) const {
    const unsigned char* entry = arena_.data() + at;
    const int keySize = entry[2];
    const int count = entry[3];
    const unsigned char form = entry[4];
    const unsigned char* key = entry + kEntryHeader;
    const unsigned char* data = key + keySize;
    if (form & kCompact) {
        PangoGlyphVisAttr attr{};
        attr.is_cluster_start = 1;
        for (int g = 0; g < count; ++g, data += kCompactGlyph) {
            PangoGlyphInfo& info = infos[g];
            // The glyph id is rebuilt from its low and high bytes, and the advance goes back to
            // Pango units.
            info.glyph = static_cast<PangoGlyph>(data[0] | data[1] << 8);
            info.geometry.width = data[2] * PANGO_SCALE;
            info.geometry.x_offset = 0;
            info.geometry.y_offset = 0;
            info.attr = attr;
        }
        // Derived clusters: each glyph starts at the next character. Example: key "né " is n (1
        // byte), é (2), space (1), so with shift 10 the clusters are 10, 11, 13.
        if (form & kDerivedClusters) {
            for (int g = 0, at = 0; g < count; ++g) {
                clusters[g] = at + shift;
                at += static_cast<int>(
                    platform::Utf8SequenceLength(static_cast<unsigned char>(key[at])));
            }
            return;
        }
    } else {
        // Full form: the PangoGlyphInfo records as shaped, then the cluster bytes read below.
        std::memcpy(infos, data, count * sizeof(PangoGlyphInfo));
        data += count * sizeof(PangoGlyphInfo);
    }
    for (int g = 0; g < count; ++g) {
        clusters[g] = data[g] + shift;
    }
}

// Hits add their glyph counts to known, and misses go into batch_ so one Pango call shapes them
// all. If the batch's glyphs cannot be split cleanly back into words, the item is shaped whole
// into glyphs and nothing is stored. Otherwise the output is built word by word in text order, and
// the misses are stored afterwards.
void ShapeCache::shape(const char* text, int length, const PangoItem* item, int shapeFlags,
                       PangoGlyphString* glyphs) {
    words_.clear();
    batch_.clear();
    const Head keyHead{item->analysis.font,    item->analysis.language, item->analysis.script,
                       item->analysis.gravity, item->analysis.flags,    shapeFlags};
    const int head = findHead(keyHead);
    const int itemEnd = item->offset + item->length;
    int known = 0;  // glyphs of the words found
    int last = -1;  // a new word without spaces after it (the item's last) goes last in the batch
    for (int start = item->offset; start < itemEnd;) {
        // A word and the spaces after it; spaces opening the item stand alone.
        int end = start;
        while (end < itemEnd && text[end] != ' ') {
            ++end;
        }
        while (end < itemEnd && text[end] == ' ') {
            ++end;
        }
        // Hash 0, entry kMissing and batchAt -1 until set below; under an unknown head nothing is
        // looked up and every word is a miss.
        Word word{start, end, 0, kMissing, -1};
        if (head >= 0) {
            word.hash = hashOf(head, text + start, end - start);
            word.entry = find(head, word.hash, text + start, end - start);
        }
        if (word.entry != kMissing) {
            // Byte 3 of an entry is its glyph count.
            known += arena_[word.entry + 3];
        } else if (text[end - 1] == ' ') {
            word.batchAt = static_cast<int>(batch_.size());
            batch_.append(text + start, static_cast<std::size_t>(end - start));
        } else {
            last = static_cast<int>(words_.size());
        }
        words_.push_back(word);
        start = end;
    }
    if (last >= 0) {
        words_[last].batchAt = static_cast<int>(batch_.size());
        batch_.append(text + words_[last].start,
                      static_cast<std::size_t>(words_[last].end - words_[last].start));
    }
    int fresh = 0;  // glyphs of the new words
    if (!batch_.empty()) {
        // The new words shaped together, in one call: a call costs far more than a word.
        if (!scratch_) {
            scratch_ = pango_glyph_string_new();
        }
        // The batch is passed as its own paragraph, so scratch_'s clusters are byte offsets into
        // batch_.
        pango_shape_with_flags(batch_.data(), static_cast<int>(batch_.size()), batch_.data(),
                               static_cast<int>(batch_.size()), &item->analysis, scratch_,
                               static_cast<PangoShapeFlags>(shapeFlags));
        const int* clusters = scratch_->log_clusters;
        const int count = scratch_->num_glyphs;
        // A word is taken from the batch only when its glyphs are its own: clusters in order,
        // none reaching across its ends.
        bool own = std::is_sorted(clusters, clusters + count);
        // first and last bracket the glyphs whose clusters fall in the word's span of the batch;
        // once own turns false the remaining words are skipped.
        for (Word& word : words_) {
            if (!own || word.entry != kMissing) {
                continue;
            }
            const int from = word.batchAt, to = word.batchAt + (word.end - word.start);
            word.first =
                static_cast<int>(std::lower_bound(clusters, clusters + count, from) - clusters);
            word.last =
                static_cast<int>(std::lower_bound(clusters, clusters + count, to) - clusters);
            // The word owns its glyphs only if it has at least one, the first starts exactly at
            // its start and the next glyph, if any, starts exactly at its end. Example: batch "the
            // cat" with clusters 0 to 6 gives "the " glyphs 0 to 4 and "cat" 4 to 7.
            own = word.first < word.last && clusters[word.first] == from &&
                  (word.last == count || clusters[word.last] == to);
            fresh += word.last - word.first;
        }
        // Shapes the whole item in its real paragraph context, so the output is what a direct call
        // gives; nothing from this batch is kept.
        if (!own) {
            pango_shape_with_flags(text + item->offset, item->length, text, length, &item->analysis,
                                   glyphs, static_cast<PangoShapeFlags>(shapeFlags));
            releaseLargeScratch();
            return;
        }
    }
    // known + fresh is the exact glyph total, so the loop below fills every position.
    pango_glyph_string_set_size(glyphs, known + fresh);
    int at = 0;
    for (const Word& word : words_) {
        // Cached and batch clusters are relative to the word's start; shift makes them relative to
        // the item text, as pango_shape_with_flags reports them.
        const int shift = word.start - item->offset;
        if (word.entry != kMissing) {
            emit(word.entry, shift, glyphs->glyphs + at, glyphs->log_clusters + at);
            at += arena_[word.entry + 3];
        } else {
            const int count = word.last - word.first;
            std::copy_n(scratch_->glyphs + word.first, count, glyphs->glyphs + at);
            const int* clusters = scratch_->log_clusters + word.first;
            for (int g = 0; g < count; ++g) {
                // A batch cluster minus the word's batchAt is its offset within the word.
                glyphs->log_clusters[at + g] = clusters[g] + shift - word.batchAt;
            }
            at += count;
        }
    }
    if (!batch_.empty()) {
        // The first words of a head were never hashed: hashes are seeded with its index.
        const int storeHead = head >= 0 ? head : addHead(keyHead);
        // If addHead refuses, the output already written stands but no word is kept.
        if (storeHead >= 0) {
            for (const Word& word : words_) {
                if (word.entry == kMissing) {
                    store(storeHead,
                          head >= 0 ? word.hash
                                    : hashOf(storeHead, text + word.start, word.end - word.start),
                          word, text);
                }
            }
        }
    }
    releaseLargeScratch();
}

// Keeps one shaped word: its glyphs are scratch_'s between word.first and word.last, with clusters
// turned into offsets within the word.
void ShapeCache::store(int head, std::uint32_t hash, const Word& word, const char* text) {
    const int keySize = word.end - word.start;
    const int count = word.last - word.first;
    const char* key = text + word.start;
    if (keySize > kMaxKey || count > kMaxGlyphs || find(head, hash, key, keySize) != kMissing) {
        return;  // too long to keep, or the same word twice in the item
    }
    const PangoGlyphInfo* infos = scratch_->glyphs + word.first;
    const int* clusters = scratch_->log_clusters + word.first;
    // Compact only when every glyph passes IsPlainGlyph; clusters are derived only when compact
    // and glyph g starts exactly at character g.
    const bool compact = std::all_of(infos, infos + count, IsPlainGlyph);
    bool derived = compact;
    int next = 0;
    // next is the byte offset of the next character; a cluster anywhere else, or running out of
    // key, stops the walk.
    for (int g = 0; g < count && derived; ++g) {
        derived = next < keySize && clusters[g] - word.batchAt == next;
        if (derived) {
            next += static_cast<int>(
                platform::Utf8SequenceLength(static_cast<unsigned char>(key[next])));
        }
    }
    // next == keySize means every character got its own glyph; a word with fewer glyphs than
    // characters keeps explicit cluster bytes.
    derived = derived && next == keySize;

    const auto glyphs = static_cast<std::size_t>(count);
    // Example: a compact, derived entry with a 4-byte key and 3 glyphs takes 5 + 4 + 9 = 18 bytes;
    // explicit clusters add one byte a glyph.
    const std::size_t size = kEntryHeader + static_cast<std::size_t>(keySize) +
                             glyphs * (compact ? kCompactGlyph : sizeof(PangoGlyphInfo)) +
                             (derived ? 0 : glyphs);
    // Past the limit the word is simply not cached.
    if (!makeRoom(size)) {
        return;
    }
    const auto at = static_cast<std::uint32_t>(arena_.size());
    arena_.resize(arena_.size() + size);
    unsigned char* entry = arena_.data() + at;
    const auto entryHead = static_cast<std::uint16_t>(head);
    std::memcpy(entry, &entryHead, sizeof entryHead);
    entry[2] = static_cast<unsigned char>(keySize);
    entry[3] = static_cast<unsigned char>(count);
    entry[4] = compact ? (kCompact | (derived ? kDerivedClusters : 0)) : kFull;
    std::memcpy(entry + kEntryHeader, key, static_cast<std::size_t>(keySize));
    unsigned char* data = entry + kEntryHeader + keySize;
    if (compact) {
        for (int g = 0; g < count; ++g, data += kCompactGlyph) {
            data[0] = static_cast<unsigned char>(infos[g].glyph & 0xFF);
            data[1] = static_cast<unsigned char>(infos[g].glyph >> 8);
            // Exact: IsPlainGlyph admitted only whole-pixel advances of at most 255.
            data[2] = static_cast<unsigned char>(infos[g].geometry.width / PANGO_SCALE);
        }
    } else {
        std::memcpy(data, infos, glyphs * sizeof(PangoGlyphInfo));
        data += glyphs * sizeof(PangoGlyphInfo);
    }
    if (!derived) {
        for (int g = 0; g < count; ++g) {
            // Fits a byte: offsets lie inside the key, which is at most kMaxKey bytes.
            data[g] = static_cast<unsigned char>(clusters[g] - word.batchAt);
        }
    }
    // Offset plus one, so no entry is stored as zero, the empty-slot mark.
    place(hash, at + 1);
    ++stored_;
}

// Returns false, changing nothing, when the entry or the table growth it needs would take bytes()
// past the limit, or when the arena would reach kMissing, which offsets plus one must stay below.
bool ShapeCache::makeRoom(std::size_t entrySize) {
    if (bytes() + entrySize > byteLimit_ || arena_.size() + entrySize >= kMissing) {
        return false;
    }
    // Grows before the new entry would fill more than three quarters of the slots: with 256 slots,
    // the 193rd entry doubles the table to 512.
    if (slots_.empty() || (stored_ + 1) * 4 > slots_.size() * 3) {
        std::size_t count = slots_.size() * 2;
        // Example: with an 8-byte Slot, a 4096-byte limit gets 128 slots, since 256 slots times 8
        // times 4 exceed it.
        if (slots_.empty()) {
            // A small bound starts with a table of a quarter of it at most.
            for (count = kFirstSlots; count > 4 && count * sizeof(Slot) * 4 > byteLimit_;) {
                count /= 2;
            }
        }
        if (bytes() + (count - slots_.size()) * sizeof(Slot) + entrySize > byteLimit_) {
            return false;
        }
        // A new empty table is swapped in and the old slots reinserted by hash; entries stay where
        // they are in the arena.
        std::vector<Slot> old(count);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.entry != 0) {
                place(slot.hash, slot.entry);
            }
        }
    }
    if (arena_.capacity() == 0) {
        // Reserved whole so it never moves nor holds two copies while growing; pages it never
        // reaches are never touched.
        arena_.reserve(byteLimit_);
    }
    return true;
}

// Linear probing to the first empty slot; callers have made room, so one exists.
void ShapeCache::place(std::uint32_t hash, std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].entry != 0) {
        i = (i + 1) & mask;
    }
    slots_[i] = Slot{hash, entry};
}

}  // namespace engine
