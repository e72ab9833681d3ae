#include "engine/text_context.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>
#include <mutex>
#include <utility>

#include "engine/embedded_fonts.h"
#include "engine/font_set_warm_up.h"
#include "engine/quick_itemize.h"
#include "engine/shape_cache.h"

namespace engine {

namespace {

// A new map starts fontconfig on a thread of Pango's unless it is started: the warm-up may be
// starting it right now.
PangoFontMap* NewFontMap() {
    WaitForFontSetWarmUp();
    return pango_cairo_font_map_new();
}

// What a context that lasts leaves to the next one: its font map, the embedded-font generation
// the map has seen, and the words and fonts found through it (they hold fonts of that map).
struct KeptFonts {
    PangoFontMap* map = nullptr;
    std::uint64_t generation = 0;
    std::unique_ptr<ShapeCache> shapeCache;
    std::unique_ptr<QuickItemizer> quickItemizer;
};

// The fonts no context uses. They are used by one context at a time; the mutex orders one
// context's use before the next one's.
class KeptFontMap {
public:
    // What was kept (the fonts seen since); no map when none was.
    KeptFonts take() {
        KeptFonts kept;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            kept = std::move(kept_);
            kept_ = KeptFonts();
        }
        // Words are kept only while there is room: a cache the last book filled would keep
        // none of this book's.
        if (kept.shapeCache && kept.shapeCache->bytes() > ShapeCache::kDefaultByteLimit / 2) {
            kept.shapeCache.reset();
        }
        return kept;
    }

    void give(KeptFonts fonts) {
        // A context that never made its map learned nothing: what is kept stays.
        if (!fonts.map) {
            Release(fonts);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(fonts, kept_);
        }
        // What was kept before goes: the newer map knows the fonts of the book read last.
        Release(fonts);
    }

    static void Release(KeptFonts& fonts) {
        fonts.shapeCache.reset();
        fonts.quickItemizer.reset();
        if (fonts.map) {
            g_object_unref(fonts.map);
        }
        fonts.map = nullptr;
    }

private:
    std::mutex mutex_;
    KeptFonts kept_;
};

// Kept for the life of the process: contexts may end during its exit.
KeptFontMap& Kept() {
    static KeptFontMap* kept = new KeptFontMap;
    return *kept;
}

}  // namespace

TextContext::TextContext(FontMap map) : mapUse_(map) {
    if (mapUse_ == FontMap::Kept) {
        KeptFonts kept = Kept().take();
        fontMap_ = kept.map;
        fontGeneration_ = kept.generation;
        shapeCache_ = std::move(kept.shapeCache);
        quickItemizer_ = std::move(kept.quickItemizer);
    }
    if (fontMap_) {
        makeContext();
    }
    if (!shapeCache_) {
        shapeCache_ = std::make_unique<ShapeCache>();
    }
    if (!quickItemizer_) {
        quickItemizer_ = std::make_unique<QuickItemizer>();
    }
}

void TextContext::makeContext() const {
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted advances: line breaks must not depend on how glyphs are rasterised.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 96.0);
}

PangoContext* TextContext::pango() const {
    if (!fontMap_) {
        // A new map reads the fonts fontconfig knows now, embedded ones included.
        fontGeneration_ = EmbeddedFontGeneration();
        fontMap_ = NewFontMap();
        makeContext();
    }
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
        forgetFonts();
    }
    return context_;
}

void TextContext::noteFont(const std::string& description, PangoFont* font) {
    if (font && fontsNamed_.emplace(description, font).second) {
        g_object_ref(font);
    }
}

PangoFont* TextContext::fontNamed(const std::string& description) const {
    auto it = fontsNamed_.find(description);
    return it == fontsNamed_.end() ? nullptr : it->second;
}

void TextContext::forgetFonts() const {
    for (auto& [description, font] : fontsNamed_) {
        g_object_unref(font);
    }
    fontsNamed_.clear();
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
    forgetFonts();
    if (context_) {
        g_object_unref(context_);
    }
    KeptFonts fonts{fontMap_, fontGeneration_, std::move(shapeCache_), std::move(quickItemizer_)};
    if (mapUse_ == FontMap::Kept) {
        Kept().give(std::move(fonts));
    } else {
        KeptFontMap::Release(fonts);
    }
}

}  // namespace engine
