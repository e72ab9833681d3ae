#pragma once

// Drawing decoded pictures onto device contexts, the Imaging API's role: a part of a picture
// given in 0.01 mm, scaled with area averaging and blended by its alpha.

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/image_codec.h"

namespace platform {

// Pixels to 0.01 mm at a resolution (pixels * 2540 / dpi, truncated) and back (rounded to
// nearest), so that a frame of a strip computed in 0.01 mm lands exactly on its pixels.
int PixelsToHimetric(int pixels, double dpi);
int HimetricToPixels(int himetric, double dpi);

// Draws the part `sourceHimetric` of the picture (0.01 mm of the picture at its own resolution;
// null: the whole picture) into `dest` (logical coordinates of the DC), scaled with area
// averaging when the sizes differ and blended source-over by the picture's alpha. False when
// the DC or the picture is unusable or the source part is empty.
bool DrawImage(HDC dc, const DecodedImage& image, const RECT& dest, const RECT* sourceHimetric);

// The picture scaled to exactly width x height by area averaging (premultiplied, so
// transparent pixels do not darken their neighbours). The format and resolution are kept.
bool ScaleImage(const DecodedImage& image, int width, int height, DecodedImage* scaled);
// The part `source` (pixels) of the picture scaled to width x height.
bool ScaleImagePart(const DecodedImage& image, const RECT& source, int width, int height,
                    DecodedImage* scaled);

}  // namespace platform
