// Loading a font through Pango matches and sorts the whole installed font set again for every
// size (a thread of its own each time): ten sizes on a screen cost 1-2 ms each. A scalable
// face is loaded through Pango once; its other sizes are the same Cairo face, options and
// transformation scaled, which is what Pango would have built for them.

#include "engine/paint_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include "engine/embedded_fonts.h"
#include "engine/text_context.h"

namespace engine {

namespace {

PangoFont* LoadPangoFont(PangoContext* context, const PangoFontDescription* description) {
    return pango_font_map_load_font(pango_context_get_font_map(context), context, description);
}

bool IsScalable(PangoFont* font) {
    if (!PANGO_IS_FC_FONT(font)) {
        return false;
    }
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcBool scalable = FcFalse;
    return pattern && FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch &&
           scalable;
}

// The reference font's face at another size.
cairo_scaled_font_t* Rescaled(cairo_scaled_font_t* reference, double factor) {
    cairo_matrix_t fontMatrix, ctm;
    cairo_scaled_font_get_font_matrix(reference, &fontMatrix);
    cairo_scaled_font_get_ctm(reference, &ctm);
    cairo_matrix_scale(&fontMatrix, factor, factor);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(reference, options);
    cairo_scaled_font_t* font = cairo_scaled_font_create(cairo_scaled_font_get_font_face(reference),
                                                         &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    return font;
}

}  // namespace

PaintFonts::~PaintFonts() {
    clear();
}

void PaintFonts::clear() {
    for (auto& [description, font] : scaled_) {
        if (font) {
            cairo_scaled_font_destroy(font);
        }
    }
    scaled_.clear();
    faces_.clear();
    for (PangoFont* font : loaded_) {
        g_object_unref(font);
    }
    loaded_.clear();
}

void PaintFonts::useRecipes(FontRecipes recipes, std::string bookIdentity) {
    recipes_ = std::move(recipes);
    bookIdentity_ = std::move(bookIdentity);
    recipesChanged_ = false;
}

bool PaintFonts::ready(const std::string& description) {
    if (scaled_.count(description)) {
        return true;
    }
    auto recipe = recipes_.find(description);
    if (recipe == recipes_.end()) {
        return false;
    }
    if (cairo_scaled_font_t* font = CookFont(recipe->second)) {
        scaled_.emplace(description, font);
        return true;
    }
    // Its file changed: the font loaded now leaves a new one.
    recipes_.erase(recipe);
    recipesChanged_ = true;
    return false;
}

cairo_scaled_font_t* PaintFonts::get(TextContext& text, const std::string& description,
                                     bool recipes) {
    if (!recipes || !ready(description)) {
        auto it = scaled_.find(description);
        if (it != scaled_.end()) {
            return it->second;
        }
        scaled_.emplace(description, load(text, description, recipes));
    }
    return scaled_[description];
}

cairo_scaled_font_t* PaintFonts::load(TextContext& text, const std::string& description,
                                      bool writeRecipe) {
    PangoContext* context = text.pango();
    PangoFont* known = text.fontNamed(description);
    PangoFontDescription* parsed = pango_font_description_from_string(description.c_str());
    const int size = pango_font_description_get_size(parsed);
    const bool absolute = pango_font_description_get_size_is_absolute(parsed) && size > 0;
    std::string faceKey;
    if (absolute) {
        pango_font_description_unset_fields(parsed, PANGO_FONT_MASK_SIZE);
        char* faceText = pango_font_description_to_string(parsed);
        faceKey = faceText;
        g_free(faceText);
        pango_font_description_set_absolute_size(parsed, size);
    }
    auto face = absolute ? faces_.find(faceKey) : faces_.end();
    cairo_scaled_font_t* result = nullptr;
    PangoFont* madeFrom = nullptr;
    if (face != faces_.end() && face->second.scalable && face->second.size != size) {
        madeFrom = face->second.font;
        result = Rescaled(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(madeFrom)),
                          static_cast<double>(size) / face->second.size);
    } else if (PangoFont* font =
                   known ? PANGO_FONT(g_object_ref(known)) : LoadPangoFont(context, parsed)) {
        loaded_.push_back(font);
        madeFrom = font;
        if (absolute && face == faces_.end()) {
            faces_.emplace(faceKey, Face{font, size, IsScalable(font)});
        }
        if (cairo_scaled_font_t* scaled =
                pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))) {
            result = cairo_scaled_font_reference(scaled);
        }
    }
    pango_font_description_free(parsed);
    // Only while no other book's fonts are registered: Pango's answer is then this book's, which
    // is what a recipe stands for.
    if (writeRecipe && result && EmbeddedFontsOnlyFrom(bookIdentity_)) {
        if (std::optional<FontRecipe> recipe = RecipeOf(madeFrom, result)) {
            recipes_[description] = std::move(*recipe);
            recipesChanged_ = true;
        }
    }
    return result;
}

}  // namespace engine
