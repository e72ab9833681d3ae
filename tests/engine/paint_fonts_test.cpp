#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/paint_fonts.h"
#include "engine/text_context.h"

namespace engine {
namespace {

// The pixels a font paints a line of text with.
std::vector<unsigned char> Paint(cairo_scaled_font_t* font) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 80);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_scaled_font(cr, font);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_scaled_font_text_to_glyphs(font, 3.25, 50, "Hamburgefonstiv 0123 Wyx", -1, &glyphs,
                                     &count, nullptr, nullptr, nullptr);
    cairo_show_glyphs(cr, glyphs, count);
    cairo_glyph_free(glyphs);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pixels(
        data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * 80);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}

struct OwnFont {
    explicit OwnFont(const TextContext& text, const char* description) {
        PangoFontDescription* parsed = pango_font_description_from_string(description);
        PangoContext* context = text.pango();
        font = pango_font_map_load_font(pango_context_get_font_map(context), context, parsed);
        pango_font_description_free(parsed);
    }
    ~OwnFont() {
        if (font) {
            g_object_unref(font);
        }
    }
    cairo_scaled_font_t* scaled() const {
        return pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    }
    PangoFont* font = nullptr;
};

// A face loaded at one size paints every other size exactly as Pango's own font of that size.
TEST(PaintFontsTest, OtherSizesOfAFacePaintAsPangosOwn) {
    struct Case {
        const char* first;
        const char* other;
    };
    const Case cases[] = {
        {"Noto Sans 19px", "Noto Sans 15.8330078125px"},
        {"Noto Sans Bold 26.599609375px", "Noto Sans Bold 13px"},
        {"Noto Sans Italic 19px", "Noto Sans Italic 41.5px"},
        {"Noto Serif 12px", "Noto Serif 19.0009765625px"},
    };
    TextContext text;
    for (const Case& c : cases) {
        PaintFonts fonts;
        ASSERT_NE(fonts.get(text.pango(), c.first), nullptr) << c.first;
        cairo_scaled_font_t* other = fonts.get(text.pango(), c.other);
        ASSERT_NE(other, nullptr) << c.other;
        OwnFont own(text, c.other);
        ASSERT_NE(own.font, nullptr);
        cairo_matrix_t mine, pangos;
        cairo_scaled_font_get_font_matrix(other, &mine);
        cairo_scaled_font_get_font_matrix(own.scaled(), &pangos);
        EXPECT_DOUBLE_EQ(mine.xx, pangos.xx) << c.other;
        EXPECT_DOUBLE_EQ(mine.yy, pangos.yy) << c.other;
        EXPECT_DOUBLE_EQ(mine.xy, pangos.xy) << c.other;
        EXPECT_TRUE(Paint(other) == Paint(own.scaled())) << c.other;
        // A face not loaded first at that size: no font is painted twice at its own size.
        EXPECT_EQ(fonts.get(text.pango(), c.other), other);
    }
}

TEST(PaintFontsTest, ClearedFontsLoadAgain) {
    TextContext text;
    PaintFonts fonts;
    ASSERT_NE(fonts.get(text.pango(), "Noto Sans 19px"), nullptr);
    ASSERT_NE(fonts.get(text.pango(), "Noto Sans 23px"), nullptr);
    fonts.clear();
    cairo_scaled_font_t* again = fonts.get(text.pango(), "Noto Sans 23px");
    ASSERT_NE(again, nullptr);
    OwnFont own(text, "Noto Sans 23px");
    EXPECT_TRUE(Paint(again) == Paint(own.scaled()));
}

}  // namespace
}  // namespace engine
