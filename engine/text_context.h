#pragma once

// One Pango context with its own font map. Pango objects are not shared between threads, so
// every thread that lays out text has its own; all are set up alike, so the same text breaks
// into the same lines whichever context measured it.

#include <cstdint>
#include <memory>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;

namespace engine {

class QuickItemizer;
class ShapeCache;

class TextContext {
public:
    TextContext();
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    // Fonts a book embedded since the last call are seen from here on.
    PangoContext* pango() const;

    // Words shaped during this context's layouts (on unless switched off).
    ShapeCache* shapeCache() { return shapeCache_.get(); }
    void useShapeCache(bool use);
    // Items of plain Latin text made without Pango's itemizer (on unless switched off).
    QuickItemizer* quickItemizer() { return quickItemizer_.get(); }
    void useQuickItemizer(bool use);

private:
    PangoFontMap* fontMap_;
    PangoContext* context_;
    mutable std::uint64_t fontGeneration_ = 0;
    std::unique_ptr<ShapeCache> shapeCache_;
    std::unique_ptr<QuickItemizer> quickItemizer_;
};

}  // namespace engine
