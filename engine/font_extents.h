#pragma once

// A font's ascent and descent in pixels, as Pango's font metrics give them: the face's extents
// at the font's size, scaled by the matrix its pattern may carry. pango_font_get_metrics
// computes more than that on a font's first call (an average character width, by laying out a
// sample text in a new context of the font's map, which sorts the installed fonts again): a
// tenth of laying out a short book in Arabic, for figures the layout never reads.

typedef struct _PangoFont PangoFont;

namespace engine {

struct FontExtents {
    float ascent = 0;
    float descent = 0;
};

FontExtents AscentAndDescent(PangoFont* font);

}  // namespace engine
