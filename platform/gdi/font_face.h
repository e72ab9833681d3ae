#pragma once

// A sized font face: metrics, whole-pixel advances and grey coverage bitmaps of glyphs. The
// same advances serve measuring and drawing, so measured text lands where it is drawn.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace gdi_internal {

struct Glyph {
    int advance = 0;
    // Coverage bitmap (0-255) placed with its top-left at (pen + left, baseline - top).
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;
};

struct FaceMetrics {
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int averageWidth = 0;
    int maxWidth = 0;
    int underlinePosition = 1;  // pixels below the baseline
    int underlineThickness = 1;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual const FaceMetrics& Metrics() const = 0;
    // Thread-safe; the reference stays valid for the face's life.
    virtual const Glyph& GetGlyph(wchar_t ch) = 0;
};

// A face for the logical font: fontconfig and FreeType for real faces, the synthetic box face
// for kBoxFontFace. Null when no face can be opened.
std::shared_ptr<FontFace> CreateFontFace(const LOGFONTW& font);

}  // namespace gdi_internal
