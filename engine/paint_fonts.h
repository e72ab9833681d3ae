#pragma once

// The fonts a renderer paints recorded glyph runs with, by the font descriptions the layout
// recorded.

#include <map>
#include <string>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace engine {

class PaintFonts {
public:
    PaintFonts() = default;
    ~PaintFonts();
    PaintFonts(const PaintFonts&) = delete;
    PaintFonts& operator=(const PaintFonts&) = delete;

    // The font for a description; null when none can be loaded. Owned by this cache. `known`,
    // when given, is the font the description was made from (in `context`'s font map).
    cairo_scaled_font_t* get(PangoContext* context, const std::string& description,
                             PangoFont* known = nullptr);
    // Drops every font (after the book's fonts changed).
    void clear();

private:
    // A face loaded through Pango once, at the first size asked for.
    struct Face {
        PangoFont* font = nullptr;
        int size = 0;  // Pango units, absolute
        bool scalable = false;
    };
    cairo_scaled_font_t* load(PangoContext* context, const std::string& description,
                              PangoFont* known);

    std::vector<PangoFont*> loaded_;
    std::map<std::string, Face> faces_;                   // by description without its size
    std::map<std::string, cairo_scaled_font_t*> scaled_;  // by full description
};

}  // namespace engine
