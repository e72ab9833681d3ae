#include "engine/shape_cache.h"

#include <pango/pango.h>

#include <algorithm>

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
// Its bytes are the key: padding would leave some of them undefined.
static_assert(sizeof(KeyHead) == 2 * sizeof(void*) + 4 * sizeof(int));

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

void ShapeCache::shape(const char* text, int length, const PangoItem* item, int shapeFlags,
                       PangoGlyphString* glyphs) {
    pango_glyph_string_set_size(glyphs, 0);
    words_.clear();
    batch_.clear();
    const int itemEnd = item->offset + item->length;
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
        makeKey(item, shapeFlags, text + start, end - start);
        auto found = entries_.find(key_);
        Word word{start, end, found == entries_.end() ? nullptr : &found->second, -1};
        if (!word.entry) {
            if (text[end - 1] == ' ') {
                word.batchAt = static_cast<int>(batch_.size());
                batch_.append(text + start, static_cast<std::size_t>(end - start));
            } else {
                last = static_cast<int>(words_.size());
            }
        }
        words_.push_back(word);
        start = end;
    }
    if (last >= 0) {
        words_[last].batchAt = static_cast<int>(batch_.size());
        batch_.append(text + words_[last].start,
                      static_cast<std::size_t>(words_[last].end - words_[last].start));
    }
    const int* clusters = nullptr;
    int count = 0;
    if (!batch_.empty()) {
        // The new words shaped together, in one call: a call costs far more than a word.
        if (!scratch_) {
            scratch_ = pango_glyph_string_new();
        }
        pango_shape_with_flags(batch_.data(), static_cast<int>(batch_.size()), batch_.data(),
                               static_cast<int>(batch_.size()), &item->analysis, scratch_,
                               static_cast<PangoShapeFlags>(shapeFlags));
        clusters = scratch_->log_clusters;
        count = scratch_->num_glyphs;
        // A word is taken from the batch only when its glyphs are its own: clusters in order,
        // none reaching across its ends.
        bool own = std::is_sorted(clusters, clusters + count);
        for (Word& word : words_) {
            if (!own || word.entry) {
                continue;
            }
            const int from = word.batchAt, to = word.batchAt + (word.end - word.start);
            word.first =
                static_cast<int>(std::lower_bound(clusters, clusters + count, from) - clusters);
            word.last =
                static_cast<int>(std::lower_bound(clusters, clusters + count, to) - clusters);
            own = word.first < word.last && clusters[word.first] == from &&
                  (word.last == count || clusters[word.last] == to);
        }
        if (!own) {
            pango_shape_with_flags(text + item->offset, item->length, text, length, &item->analysis,
                                   glyphs, static_cast<PangoShapeFlags>(shapeFlags));
            return;
        }
    }
    for (const Word& word : words_) {
        const int shift = word.start - item->offset;
        if (word.entry) {
            append(glyphs_.data() + word.entry->first, clusters_.data() + word.entry->first,
                   static_cast<int>(word.entry->count), shift, glyphs);
        } else {
            append(scratch_->glyphs + word.first, clusters + word.first, word.last - word.first,
                   shift - word.batchAt, glyphs);
        }
    }
    for (const Word& word : words_) {
        if (!word.entry) {
            store(word.start, word.end, text, item, shapeFlags, word);
        }
    }
}

void ShapeCache::store(int start, int end, const char* text, const PangoItem* item, int shapeFlags,
                       const Word& word) {
    makeKey(item, shapeFlags, text + start, end - start);
    if (entries_.count(key_)) {
        return;  // the same word twice in the item
    }
    const auto size = static_cast<std::size_t>(word.last - word.first);
    const std::size_t added =
        kEntryOverhead + key_.size() + size * (sizeof(PangoGlyphInfo) + sizeof(int));
    if (bytes_ + added > byteLimit_) {
        return;
    }
    if (std::find(fonts_.begin(), fonts_.end(), item->analysis.font) == fonts_.end()) {
        fonts_.push_back(static_cast<PangoFont*>(g_object_ref(item->analysis.font)));
    }
    Entry entry;
    entry.first = static_cast<std::uint32_t>(glyphs_.size());
    entry.count = static_cast<std::uint32_t>(size);
    glyphs_.insert(glyphs_.end(), scratch_->glyphs + word.first, scratch_->glyphs + word.last);
    for (int g = word.first; g < word.last; ++g) {
        clusters_.push_back(scratch_->log_clusters[g] - word.batchAt);
    }
    bytes_ += added;
    entries_.emplace(key_, entry);
}

}  // namespace engine
