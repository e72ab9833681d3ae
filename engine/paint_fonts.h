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

    // The font for a description; null when none can be loaded. Owned by this cache. Loaded
    // through `text`, the context the description's layout was made in when it is at hand.
    // `recipes`: the description names installed fonts only (not a book's own), so a recipe
    // may make it and one is written when it is loaded.
    cairo_scaled_font_t* get(TextContext& text, const std::string& description,
                             bool recipes = false);
    // Drops every font (after the book's fonts changed); the recipes stay.
    void clear();

    // Recipes from an earlier paint of the book (replacing those held).
    void useRecipes(FontRecipes recipes);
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
    bool recipesChanged_ = false;
};

}  // namespace engine
