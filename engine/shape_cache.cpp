#include "engine/shape_cache.h"

#include <pango/pango.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// What shapes a word besides its bytes: the font and the analysis Pango hands HarfBuzz.
struct KeyHead {
    PangoFont* font;
    PangoLanguage* language;
    int script;
    int gravity;
    int analysisFlags;
    int shapeFlags;
};

// A node of the map, its key's heap block and the allocator's own bookkeeping, roughly.
constexpr std::size_t kEntryOverhead = 96;

}  // namespace

ShapeCache::ShapeCache(std::size_t byteLimit) : byteLimit_(byteLimit) {}

ShapeCache::~ShapeCache() {
    clear();
    if (scratch_) {
        pango_glyph_string_free(scratch_);
    }
}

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

void ShapeCache::clear() {
    entries_.clear();
    glyphs_.clear();
    clusters_.clear();
    bytes_ = 0;
    for (PangoFont* font : fonts_) {
        g_object_unref(font);
    }
    fonts_.clear();
}

void ShapeCache::makeKey(const PangoItem* item, int shapeFlags, const char* word, int size) {
    KeyHead head{item->analysis.font,    item->analysis.language, item->analysis.script,
                 item->analysis.gravity, item->analysis.flags,    shapeFlags};
    key_.assign(reinterpret_cast<const char*>(&head), sizeof head);
    key_.append(word, static_cast<std::size_t>(size));
}

void ShapeCache::append(const PangoGlyphInfo* infos, const int* clusters, int count, int shift,
                        PangoGlyphString* glyphs) {
    const int at = glyphs->num_glyphs;
    pango_glyph_string_set_size(glyphs, at + count);
    std::copy_n(infos, count, glyphs->glyphs + at);
    for (int g = 0; g < count; ++g) {
        glyphs->log_clusters[at + g] = clusters[g] + shift;
    }
}

void ShapeCache::shapeRun(const char* text, int length, const PangoItem* item, int shapeFlags,
                          int start, int end, PangoGlyphString* glyphs) {
    if (!scratch_) {
        scratch_ = pango_glyph_string_new();
    }
    // The whole paragraph goes along as context, as when the item is shaped whole.
    pango_shape_with_flags(text + start, end - start, text, length, &item->analysis, scratch_,
                           static_cast<PangoShapeFlags>(shapeFlags));
    append(scratch_->glyphs, scratch_->log_clusters, scratch_->num_glyphs, start - item->offset,
           glyphs);
}

void ShapeCache::store(const char* text, const PangoItem* item, int shapeFlags,
                       const PangoGlyphString* glyphs) {
    const int* clusters = glyphs->log_clusters;
    const int count = glyphs->num_glyphs;
    // A word is kept only when its glyphs are its own: clusters in order, none reaching across
    // its ends.
    if (!std::is_sorted(clusters, clusters + count)) {
        return;
    }
    for (auto [start, end] : missed_) {
        const int from = start - item->offset, to = end - item->offset;
        const int first =
            static_cast<int>(std::lower_bound(clusters, clusters + count, from) - clusters);
        const int last =
            static_cast<int>(std::lower_bound(clusters, clusters + count, to) - clusters);
        if (first >= last || clusters[first] != from || (last < count && clusters[last] != to)) {
            continue;
        }
        makeKey(item, shapeFlags, text + start, end - start);
        if (entries_.count(key_)) {
            continue;  // the same word twice in the item
        }
        const auto size = static_cast<std::size_t>(last - first);
        const std::size_t added =
            kEntryOverhead + key_.size() + size * (sizeof(PangoGlyphInfo) + sizeof(int));
        if (bytes_ + added > byteLimit_) {
            clear();
        }
        if (std::find(fonts_.begin(), fonts_.end(), item->analysis.font) == fonts_.end()) {
            fonts_.push_back(static_cast<PangoFont*>(g_object_ref(item->analysis.font)));
        }
        Entry entry;
        entry.first = static_cast<std::uint32_t>(glyphs_.size());
        entry.count = static_cast<std::uint32_t>(size);
        glyphs_.insert(glyphs_.end(), glyphs->glyphs + first, glyphs->glyphs + last);
        for (int g = first; g < last; ++g) {
            clusters_.push_back(clusters[g] - from);
        }
        bytes_ += added;
        entries_.emplace(key_, entry);
    }
}

void ShapeCache::shape(const char* text, int length, const PangoItem* item, int shapeFlags,
                       PangoGlyphString* glyphs) {
    pango_glyph_string_set_size(glyphs, 0);
    missed_.clear();
    words_.clear();
    const int itemEnd = item->offset + item->length;
    for (int start = item->offset; start < itemEnd;) {
        // A word and the spaces after it; spaces opening the item stand alone.
        int end = start;
        while (end < itemEnd && text[end] != ' ') {
            ++end;
        }
        while (end < itemEnd && text[end] == ' ') {
            ++end;
        }
        makeKey(item, shapeFlags, text + start, end - start);
        auto found = entries_.find(key_);
        words_.push_back({start, end, found == entries_.end() ? nullptr : &found->second});
        if (found == entries_.end()) {
            missed_.emplace_back(start, end);
        }
        start = end;
    }
    // A call to the shaper costs as much as shaping a few dozen characters: known words between
    // new ones are shaped with them unless they run long.
    const std::size_t count = words_.size();
    for (std::size_t w = 0; w < count;) {
        std::size_t known = w;
        while (known < count && words_[known].entry) {
            ++known;
        }
        // Words w..known-1 are known; copy them when they are many or nothing new follows.
        const int knownBytes = (known < count ? words_[known].start : itemEnd) - words_[w].start;
        const bool worthCopying =
            knownBytes >= kShortestCopy || (known == count && w > 0) || missed_.empty();
        if (known > w && worthCopying) {
            for (std::size_t k = w; k < known; ++k) {
                const Entry& entry = *words_[k].entry;
                append(glyphs_.data() + entry.first, clusters_.data() + entry.first,
                       static_cast<int>(entry.count), words_[k].start - item->offset, glyphs);
            }
            w = known;
            continue;
        }
        // Shape from w through the next new words and the short known stretches between them.
        std::size_t last = known;
        for (;;) {
            while (last < count && !words_[last].entry) {
                ++last;
            }
            std::size_t next = last;
            while (next < count && words_[next].entry) {
                ++next;
            }
            if (last == count || next == count ||
                words_[next].start - words_[last].start >= kShortestCopy) {
                break;
            }
            last = next;
        }
        shapeRun(text, length, item, shapeFlags, words_[w].start,
                 last < count ? words_[last].start : itemEnd, glyphs);
        w = last;
    }
    if (!missed_.empty()) {
        store(text, item, shapeFlags, glyphs);
    }
}

}  // namespace engine
