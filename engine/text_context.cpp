#include "engine/text_context.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>
#include <tuple>
#include <utility>

#include "engine/embedded_fonts.h"
#include "engine/quick_itemize.h"
#include "engine/shape_cache.h"

namespace engine {

namespace {

// A font map no context uses, with the embedded-font generation it has seen. A map is used by
// one context at a time; the mutex orders one context's use before the next one's.
class KeptFontMap {
public:
    // A kept map (the fonts it has seen since), or a new one.
    std::pair<PangoFontMap*, std::uint64_t> take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (map_) {
                return {std::exchange(map_, nullptr), generation_};
            }
        }
        // A new map reads the fonts fontconfig knows now, embedded ones included.
        const std::uint64_t generation = EmbeddedFontGeneration();
        return {pango_cairo_font_map_new(), generation};
    }

    void give(PangoFontMap* map, std::uint64_t generation) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(map, map_);
            generation_ = generation;
        }
        // The map kept before goes: the newer one knows the fonts of the book read last.
        if (map) {
            g_object_unref(map);
        }
    }

private:
    std::mutex mutex_;
    PangoFontMap* map_ = nullptr;
    std::uint64_t generation_ = 0;
};

// Kept for the life of the process: contexts may end during its exit.
KeptFontMap& Kept() {
    static KeptFontMap* kept = new KeptFontMap;
    return *kept;
}

}  // namespace

TextContext::TextContext(FontMap map) : mapUse_(map) {
    if (mapUse_ == FontMap::Kept) {
        std::tie(fontMap_, fontGeneration_) = Kept().take();
    } else {
        fontMap_ = pango_cairo_font_map_new();
        fontGeneration_ = EmbeddedFontGeneration();
    }
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted advances: line breaks must not depend on how glyphs are rasterised.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 96.0);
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
    if (mapUse_ == FontMap::Kept) {
        Kept().give(fontMap_, fontGeneration_);
    } else {
        g_object_unref(fontMap_);
    }
}

}  // namespace engine
