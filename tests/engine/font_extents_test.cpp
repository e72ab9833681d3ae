// A font's ascent and descent read straight from its face, against Pango's own metrics: the
// same figures for every face, size, weight and script the layout meets (line heights and
// pages depend on them).

#include <gtest/gtest.h>

#include <string>

#include <pango/pango.h>

#include "engine/font_extents.h"
#include "engine/text_context.h"

namespace {

// Tries 7 families × 3 languages × 5 sizes × 2 weights × 2 styles, which is 420 fonts in all.
TEST(FontExtentsTest, AscentAndDescentAreThoseOfPangosMetrics) {
    engine::TextContext context;
    const char* families[] = {
        "serif",        "sans-serif",       "monospace",     "Noto Naskh Arabic",
        "DejaVu Serif", "Noto Sans CJK SC", "no such family"};
    const char* languages[] = {"en", "ar", "zh-cn"};
    const double sizes[] = {7, 13.5, 19, 26, 61.3};
    int compared = 0;
    for (const char* family : families) {
        for (const char* language : languages) {
            for (double size : sizes) {
                for (PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD}) {
                    for (PangoStyle style : {PANGO_STYLE_NORMAL, PANGO_STYLE_ITALIC}) {
                        PangoFontDescription* description = pango_font_description_new();
                        pango_font_description_set_family(description, family);
                        // Absolute sizes are in Pango units, so 13.5 becomes 13.5 × PANGO_SCALE,
                        // or 13824.
                        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
                        pango_font_description_set_weight(description, weight);
                        pango_font_description_set_style(description, style);
                        PangoFontMap* map = pango_context_get_font_map(context.pango());
                        PangoFontset* fontset =
                            pango_font_map_load_fontset(map, context.pango(), description,
                                                        pango_language_from_string(language));
                        // The description is freed as soon as the fontset is loaded, since nothing
                        // below uses it.
                        pango_font_description_free(description);
                        ASSERT_NE(fontset, nullptr);
                        // The font the fontset gives a character of the language's script.
                        const gunichar sample = language[0] == 'a'   ? 0x0628
                                                : language[0] == 'z' ? 0x4E2D
                                                                     : 'a';
                        // pango_fontset_get_font returns a reference of its own, which is released
                        // by the g_object_unref further down.
                        PangoFont* font = pango_fontset_get_font(fontset, sample);
                        ASSERT_NE(font, nullptr);
                        const engine::FontExtents ours = engine::AscentAndDescent(font);
                        // No language is given, so these are the font's general metrics. They must
                        // be unreffed.
                        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
                        SCOPED_TRACE(testing::Message() << family << " " << language << " " << size
                                                        << " " << weight << " " << style);
                        // The check is exact float equality rather than a tolerance, so our
                        // figures must match Pango's units divided by PANGO_SCALE exactly.
                        EXPECT_EQ(ours.ascent,
                                  static_cast<float>(pango_font_metrics_get_ascent(metrics)) /
                                      PANGO_SCALE);
                        EXPECT_EQ(ours.descent,
                                  static_cast<float>(pango_font_metrics_get_descent(metrics)) /
                                      PANGO_SCALE);
                        pango_font_metrics_unref(metrics);
                        g_object_unref(font);
                        g_object_unref(fontset);
                        ++compared;
                    }
                }
            }
        }
    }
    // A count of 420 proves that no combination was skipped. Any failed ASSERT above returns from
    // the test early and leaves the count short.
    EXPECT_EQ(compared, 7 * 3 * 5 * 2 * 2);
}

}  // namespace
