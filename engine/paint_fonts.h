#pragma once

// The fonts a renderer paints recorded glyph runs with, by the font descriptions the layout
// recorded: made from the recipes a book's earlier paints left (no Pango, no fontconfig), or
// loaded through Pango, which leaves the recipe for the next time.

#include <map>
#include <string>
#include <vector>

#include "engine/font_recipe.h"

typedef struct _PangoFont PangoFont;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace engine {

class TextContext;

class PaintFonts {
public:
    PaintFonts() = default;
    ~PaintFonts();
    PaintFonts(const PaintFonts&) = delete;
    PaintFonts& operator=(const PaintFonts&) = delete;

    // The font for a description; null when none can be loaded. Owned by this cache. Made
    // from its recipe when there is one (with `recipes`), else loaded through `text` (the
    // context the description's layout was made in, when it is at hand), which writes one.
    cairo_scaled_font_t* get(TextContext& text, const std::string& description,
                             bool recipes = false);
    // Whether the font for a description is made already, or can be from its recipe (it is
    // then made): true when `get` needs neither Pango nor fontconfig.
    bool ready(const std::string& description);
    // Drops every font (after the book's fonts changed); the recipes stay.
    void clear();

    // Recipes from an earlier paint of the book of `bookIdentity` (replacing those held); new
    // ones are written only while fontconfig knows no other book's fonts.
    void useRecipes(FontRecipes recipes, std::string bookIdentity);
    // The recipes held, and whether fonts loaded since the last call to `recipesKept` added
    // to them.
    const FontRecipes& recipes() const { return recipes_; }
    bool recipesChanged() const { return recipesChanged_; }
    void recipesKept() { recipesChanged_ = false; }

private:
    // A face loaded through Pango once, at the first size asked for.
    struct Face {
        PangoFont* font = nullptr;
        int size = 0;  // Pango units, absolute
        bool scalable = false;
    };
    cairo_scaled_font_t* load(TextContext& text, const std::string& description, bool writeRecipe);

    std::vector<PangoFont*> loaded_;
    std::map<std::string, Face> faces_;                   // by description without its size
    std::map<std::string, cairo_scaled_font_t*> scaled_;  // by full description
    FontRecipes recipes_;
    std::string bookIdentity_;
    bool recipesChanged_ = false;
};

}  // namespace engine
