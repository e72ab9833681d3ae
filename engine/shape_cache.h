#pragma once

// Shaped words kept for reuse within a layout. A book repeats a few thousand words over and
// over; shaping each occurrence again was a third of laying out a novel. Plain left-to-right
// Latin text shapes the same word the same way wherever it stands, so an item of such text is
// shaped word by word (each word with the spaces after it) and every word shaped once per font.
// The only thing lost is kerning between a space and the word after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _PangoItem PangoItem;
typedef struct _PangoFont PangoFont;
typedef struct _PangoGlyphString PangoGlyphString;
typedef struct _PangoGlyphInfo PangoGlyphInfo;

namespace engine {

class ShapeCache {
public:
    // Past `byteLimit` (keys, glyphs and bookkeeping) no further words are kept: the words a
    // layout meets first are mostly its frequent ones, and starting again empty lost them too
    // (half the words missed instead of a quarter).
    explicit ShapeCache(std::size_t byteLimit = kDefaultByteLimit);
    ~ShapeCache();
    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;

    static constexpr std::size_t kDefaultByteLimit = 512 * 1024;

    // Whether `item` may be shaped word by word: left to right, no attribute that changes
    // shaping. The caller vouches that the text is plain Latin.
    static bool Suits(const PangoItem* item);

    // Shapes `item` of the paragraph `text` into `glyphs` as pango_shape_with_flags would,
    // word by word from the cache.
    void shape(const char* text, int length, const PangoItem* item, int shapeFlags,
               PangoGlyphString* glyphs);

    void clear();
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::uint32_t first = 0;  // into glyphs_ and clusters_
        std::uint32_t count = 0;
    };

    void makeKey(const PangoItem* item, int shapeFlags, const char* word, int size);
    static void append(const PangoGlyphInfo* infos, const int* clusters, int count, int shift,
                       PangoGlyphString* glyphs);
    struct Word {
        int start, end;           // in the paragraph
        const Entry* entry;       // when known
        int batchAt;              // where a new word stands in batch_
        int first = 0, last = 0;  // its glyphs in the shaped batch
    };
    void store(int start, int end, const char* text, const PangoItem* item, int shapeFlags,
               const Word& word);

    std::size_t byteLimit_;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::vector<PangoGlyphInfo> glyphs_;
    std::vector<int> clusters_;      // from the word's first byte
    std::vector<PangoFont*> fonts_;  // held while their pointers are part of keys
    std::string key_;
    std::vector<Word> words_;
    std::string batch_;  // the item's new words, shaped together
    PangoGlyphString* scratch_ = nullptr;
};

}  // namespace engine
