#pragma once

// Shaped words kept for reuse within a layout. A book repeats a few thousand words over and
// over; shaping each occurrence again was a third of laying out a novel. Plain left-to-right
// Latin text shapes the same word the same way wherever it stands, so an item of such text is
// shaped word by word (each word with the spaces after it) and every word shaped once per font.
// The only thing lost is kerning between a space and the word after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _PangoItem PangoItem;
typedef struct _PangoFont PangoFont;
typedef struct _PangoLanguage PangoLanguage;
typedef struct _PangoGlyphString PangoGlyphString;
typedef struct _PangoGlyphInfo PangoGlyphInfo;

namespace engine {

class ShapeCache {
public:
    using Hash = std::uint64_t (*)(const char* bytes, std::size_t size, std::uint64_t seed);

    // Past `byteLimit` (table, keys, glyphs and bookkeeping) no further words are kept: the
    // words a layout meets first are mostly its frequent ones, and starting again empty lost
    // them too. `hash` replaces the word hash (tests force collisions with it).
    explicit ShapeCache(std::size_t byteLimit = kDefaultByteLimit, Hash hash = nullptr);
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
    std::size_t bytes() const;
    std::size_t words() const { return stored_; }
    // The working buffers kept from one call to the next (outside the bound of `bytes`).
    std::size_t scratchBytes() const;

private:
    // Open addressing over one arena: a slot is a word's hash and where its entry starts (plus
    // one; zero is an empty slot), so a word costs no heap block of its own.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };
    static constexpr std::uint32_t kMissing = UINT32_MAX;

    // What shapes a word besides its bytes: the font and the analysis Pango hands HarfBuzz.
    // Kept once, and a word's key names it by its index.
    struct Head {
        PangoFont* font;
        PangoLanguage* language;
        int script;
        int gravity;
        int analysisFlags;
        int shapeFlags;
        bool operator==(const Head&) const = default;
    };

    struct Word {
        int start, end;  // in the paragraph
        std::uint32_t hash;
        std::uint32_t entry;      // into arena_, when known
        int batchAt;              // where a new word stands in batch_
        int first = 0, last = 0;  // its glyphs in the shaped batch
    };

    int findHead(const Head& head) const;
    int addHead(const Head& head);
    std::uint32_t hashOf(int head, const char* word, int size) const;
    std::uint32_t find(int head, std::uint32_t hash, const char* word, int size) const;
    void emit(std::uint32_t entry, int shift, PangoGlyphInfo* infos, int* clusters) const;
    void store(int head, std::uint32_t hash, const Word& word, const char* text);
    bool makeRoom(std::size_t entrySize);
    // A long word (a line of 300,000 letters) grows the working buffers to megabytes. They
    // are not kept at that size: they would stay with the cache from book to book, and
    // Pango reallocates its glyph buffer to its full size on every call (a copy of it each
    // time under AddressSanitizer, where a table nested 50 deep then took two minutes).
    void releaseLargeScratch();
    static constexpr int kScratchGlyphsKept = 4096;
    void place(std::uint32_t hash, std::uint32_t entry);

    std::size_t byteLimit_;
    Hash hash_;
    std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
    std::vector<unsigned char> arena_;
    std::size_t stored_ = 0;
    std::vector<Head> heads_;
    mutable int lastHead_ = -1;
    std::vector<PangoFont*> fonts_;  // held while their pointers are part of keys
    std::vector<Word> words_;
    std::string batch_;  // the item's new words, shaped together
    PangoGlyphString* scratch_ = nullptr;
};

}  // namespace engine
