#pragma once

// How to make a font exactly as Cairo painted with it, without Pango or fontconfig: the face's
// fontconfig pattern (the values Cairo reads to open and hint the face), the font and device
// matrices and the font options. Loading a font through Pango matches and sorts the installed
// font set (fontconfig must have started, 5-6 ms, and each font costs 1-2 ms more); a book
// opened again paints its first screen with the fonts it painted with before, kept beside its
// layouts as recipes. A recipe names its font file with the file's size and time: a font
// replaced since is not trusted (the font is loaded through Pango again). A font the book
// embeds is named by the key it is kept under beside the book's layouts, checked when it is
// taken out again.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFont PangoFont;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace engine {

struct FontRecipe {
    // One value of the face's pattern: its fontconfig type (FcType) and the value, as text for
    // strings and in `number` (or, for a matrix, `matrix`) otherwise.
    struct Value {
        int type = 0;
        double number = 0;
        double matrix[4] = {0, 0, 0, 0};
        std::string text;
    };
    struct Element {
        std::string object;
        std::vector<Value> values;
    };
    std::vector<Element> pattern;
    double fontMatrix[6] = {1, 0, 0, 1, 0, 0};
    double deviceMatrix[6] = {1, 0, 0, 1, 0, 0};
    int antialias = 0, subpixelOrder = 0, hintStyle = 0, hintMetrics = 0;
    std::string variations;
    // The face's file as it was when the recipe was written; for a font a book embeds, the key
    // it is kept under beside the book's layouts (its file differs from process to process).
    std::string file;
    std::string keptFont;
    std::uint64_t fileSize = 0;
    std::int64_t fileSeconds = 0, fileNanoseconds = 0;
};

// The recipe of `scaled`, a font made from `face` (loaded through Pango: its pattern opens the
// face, whatever size `scaled` has); nullopt for a face that is not a font file fontconfig found.
std::optional<FontRecipe> RecipeOf(PangoFont* face, cairo_scaled_font_t* scaled);
// The font a recipe makes, or null when its file changed or Cairo cannot make it. The caller
// owns it (cairo_scaled_font_destroy).
cairo_scaled_font_t* CookFont(const FontRecipe& recipe);

// Recipes by the font descriptions a book's layouts record, as bytes for the layout cache,
// where they are a record of this kind.
using FontRecipes = std::map<std::string, FontRecipe>;
inline constexpr std::string_view kFontRecipesTag{"FRC1", 4};
std::string WriteFontRecipes(const FontRecipes& recipes);
// nullopt when the bytes are not recipes this engine wrote.
std::optional<FontRecipes> ReadFontRecipes(std::string_view bytes);

}  // namespace engine
