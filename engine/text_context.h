#pragma once

// One Pango context with a font map of its own while it lives. Pango objects are not shared
// between threads, so every thread that lays out text has its own; all are set up alike, so the
// same text breaks into the same lines whichever context measured it.
//
// A font map learns the installed fonts slowly (fontconfig sorts the whole installed set for
// every font description, and every font is opened and given its shaping data). A context that
// lasts (a renderer's, for the life of its book) leaves its map to the next such context, on
// any thread, with the words it shaped and the fonts its quick itemizer found: a process
// opening its next book finds the fonts and common words of the last one known. The
// layout threads' contexts last one layout and make maps of their own, let go with them: kept,
// they would hold a megabyte of fonts beside the book's layouts.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFont PangoFont;

namespace engine {

class QuickItemizer;
class ShapeCache;

class TextContext {
public:
    enum class FontMap { Kept, Own };
    explicit TextContext(FontMap map = FontMap::Kept);
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    // Fonts a book embedded since the last call are seen from here on. The first call makes the
    // font map (unless one was kept), once fontconfig has started.
    PangoContext* pango() const;

    // Words shaped during this context's layouts (on unless switched off).
    ShapeCache* shapeCache() { return shapeCache_.get(); }
    void useShapeCache(bool use);
    // Items of plain Latin text made without Pango's itemizer (on unless switched off).
    QuickItemizer* quickItemizer() { return quickItemizer_.get(); }
    void useQuickItemizer(bool use);

    // The fonts layouts in this context used, by the descriptions the layouts recorded:
    // painting an item laid out here takes the very font rather than matching its description
    // again (a font set sort of its own). Forgotten when the map's fonts change.
    void noteFont(const std::string& description, PangoFont* font);
    PangoFont* fontNamed(const std::string& description) const;

private:
    void forgetFonts() const;
    void makeContext() const;

    const FontMap mapUse_;
    // Made on first use (a map's making starts fontconfig): a book reopened from the layout
    // cache may paint without either.
    mutable PangoFontMap* fontMap_ = nullptr;
    mutable PangoContext* context_ = nullptr;
    mutable std::uint64_t fontGeneration_ = 0;
    std::unique_ptr<ShapeCache> shapeCache_;
    std::unique_ptr<QuickItemizer> quickItemizer_;
    mutable std::unordered_map<std::string, PangoFont*> fontsNamed_;  // held
};

}  // namespace engine
