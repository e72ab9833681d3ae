#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/font_recipe.h"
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
        ASSERT_NE(fonts.get(text, c.first), nullptr) << c.first;
        cairo_scaled_font_t* other = fonts.get(text, c.other);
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
        EXPECT_EQ(fonts.get(text, c.other), other);
    }
}

TEST(PaintFontsTest, ClearedFontsLoadAgain) {
    TextContext text;
    PaintFonts fonts;
    ASSERT_NE(fonts.get(text, "Noto Sans 19px"), nullptr);
    ASSERT_NE(fonts.get(text, "Noto Sans 23px"), nullptr);
    fonts.clear();
    cairo_scaled_font_t* again = fonts.get(text, "Noto Sans 23px");
    ASSERT_NE(again, nullptr);
    OwnFont own(text, "Noto Sans 23px");
    EXPECT_TRUE(Paint(again) == Paint(own.scaled()));
}

// A font made from its recipe (written down, read back) paints as the font Pango loaded, at the
// size it was loaded at and at another size of its face.
TEST(PaintFontsTest, ARecipeMakesTheFontPangoLoaded) {
    const char* const descriptions[] = {
        "Noto Sans 19px",
        "Noto Sans 15.8330078125px",
        "Noto Serif Bold Italic 26.599609375px",
        "DejaVu Sans Mono 13px",
        "Noto Naskh Arabic 19px",
        "serif 22px",
    };
    TextContext text;
    PaintFonts fonts;
    for (const char* description : descriptions) {
        ASSERT_NE(fonts.get(text, description, true), nullptr) << description;
    }
    EXPECT_TRUE(fonts.recipesChanged());
    std::optional<FontRecipes> recipes = ReadFontRecipes(WriteFontRecipes(fonts.recipes()));
    ASSERT_TRUE(recipes);
    ASSERT_EQ(recipes->size(), std::size(descriptions));
    for (const char* description : descriptions) {
        cairo_scaled_font_t* cooked = CookFont(recipes->at(description));
        ASSERT_NE(cooked, nullptr) << description;
        cairo_scaled_font_t* loaded = fonts.get(text, description, true);
        cairo_matrix_t mine, pangos;
        cairo_scaled_font_get_scale_matrix(cooked, &mine);
        cairo_scaled_font_get_scale_matrix(loaded, &pangos);
        EXPECT_DOUBLE_EQ(mine.xx, pangos.xx) << description;
        EXPECT_DOUBLE_EQ(mine.yy, pangos.yy) << description;
        EXPECT_TRUE(Paint(cooked) == Paint(loaded)) << description;
        cairo_scaled_font_destroy(cooked);
    }
}

// The recipes a paint finds make its fonts; one whose font file changed since is dropped and
// written again from the font loaded through Pango.
TEST(PaintFontsTest, RecipesMakeFontsUnlessTheirFileChanged) {
    TextContext text;
    FontRecipes recipes;
    {
        PaintFonts first;
        ASSERT_NE(first.get(text, "Noto Sans 19px", true), nullptr);
        ASSERT_NE(first.get(text, "Noto Serif 19px", true), nullptr);
        recipes = first.recipes();
    }
    // A recipe at another size shows which font was made from it.
    recipes["Noto Sans 19px"].fontMatrix[0] *= 2;
    recipes["Noto Serif 19px"].fileSeconds += 1;
    PaintFonts fonts;
    fonts.useRecipes(recipes, "");
    cairo_matrix_t matrix;
    cairo_scaled_font_get_font_matrix(fonts.get(text, "Noto Sans 19px", true), &matrix);
    EXPECT_DOUBLE_EQ(matrix.xx, 38);
    EXPECT_FALSE(fonts.recipesChanged());
    // Not for a book's own fonts.
    cairo_scaled_font_get_font_matrix(fonts.get(text, "Noto Sans 19px", false), &matrix);
    EXPECT_DOUBLE_EQ(matrix.xx, 38) << "the font made first stays";
    PaintFonts bookFonts;
    bookFonts.useRecipes(recipes, "");
    cairo_scaled_font_get_font_matrix(bookFonts.get(text, "Noto Sans 19px", false), &matrix);
    EXPECT_DOUBLE_EQ(matrix.xx, 19);

    cairo_scaled_font_get_font_matrix(fonts.get(text, "Noto Serif 19px", true), &matrix);
    EXPECT_DOUBLE_EQ(matrix.xx, 19);
    EXPECT_TRUE(fonts.recipesChanged());
    EXPECT_EQ(fonts.recipes().at("Noto Serif 19px").fileSeconds,
              recipes["Noto Serif 19px"].fileSeconds - 1);
}

// Recipes read back only whole: every shorter piece of a record, and a forged count, fail.
TEST(PaintFontsTest, DamagedRecipesAreRefused) {
    TextContext text;
    PaintFonts fonts;
    ASSERT_NE(fonts.get(text, "Noto Sans 19px", true), nullptr);
    const std::string bytes = WriteFontRecipes(fonts.recipes());
    ASSERT_TRUE(ReadFontRecipes(bytes));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(ReadFontRecipes(std::string_view(bytes).substr(0, size))) << size;
    }
    EXPECT_FALSE(ReadFontRecipes(bytes + "x"));
    std::string forged = bytes;
    forged[0] = '\xff';
    forged[1] = '\xff';
    EXPECT_FALSE(ReadFontRecipes(forged));
    EXPECT_TRUE(ReadFontRecipes(std::string(4, '\0')));  // none at all
}

}  // namespace
}  // namespace engine
