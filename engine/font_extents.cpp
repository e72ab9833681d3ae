#include "engine/font_extents.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangofc-font.h>

#include <mutex>

namespace engine {

FontExtents AscentAndDescent(PangoFont* font) {
    if (!font) {
        return {};
    }
    if (!PANGO_IS_FC_FONT(font)) {
        // Pango's metrics ask cairo for glyph extents, and cairo's glyph caches are not safe
        // when layout threads do that at once.
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
        FontExtents extents{
            static_cast<float>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE,
            static_cast<float>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE};
        pango_font_metrics_unref(metrics);
        return extents;
    }
    hb_font_extents_t face{};
    hb_font_get_extents_for_direction(pango_font_get_hb_font(font), HB_DIRECTION_LTR, &face);
    double scale = 1;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_MATRIX, 0, &matrix) ==
            FcResultMatch &&
        (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1)) {
        scale = matrix->yy;
    }
    // Pango keeps its metrics in whole Pango units.
    const int ascent = static_cast<int>(face.ascender * scale);
    const int descent = static_cast<int>(-face.descender * scale);
    return {static_cast<float>(ascent) / PANGO_SCALE, static_cast<float>(descent) / PANGO_SCALE};
}

}  // namespace engine
