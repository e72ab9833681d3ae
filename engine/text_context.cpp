#include "engine/text_context.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "engine/embedded_fonts.h"
#include "engine/quick_itemize.h"
#include "engine/shape_cache.h"

namespace engine {

TextContext::TextContext() {
    fontMap_ = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted advances: line breaks must not depend on how glyphs are rasterised.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 96.0);
    fontGeneration_ = EmbeddedFontGeneration();
    shapeCache_ = std::make_unique<ShapeCache>();
    quickItemizer_ = std::make_unique<QuickItemizer>();
}

PangoContext* TextContext::pango() const {
    std::uint64_t generation = EmbeddedFontGeneration();
    if (generation != fontGeneration_) {
        fontGeneration_ = generation;
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap_));
        // Words shaped in fonts the map has just let go of would only take room.
        if (shapeCache_) {
            shapeCache_->clear();
        }
        if (quickItemizer_) {
            quickItemizer_->clear();
        }
    }
    return context_;
}

void TextContext::useShapeCache(bool use) {
    if (!use) {
        shapeCache_.reset();
    } else if (!shapeCache_) {
        shapeCache_ = std::make_unique<ShapeCache>();
    }
}

void TextContext::useQuickItemizer(bool use) {
    if (!use) {
        quickItemizer_.reset();
    } else if (!quickItemizer_) {
        quickItemizer_ = std::make_unique<QuickItemizer>();
    }
}

TextContext::~TextContext() {
    shapeCache_.reset();  // they hold fonts of the map
    quickItemizer_.reset();
    g_object_unref(context_);
    g_object_unref(fontMap_);
}

}  // namespace engine
