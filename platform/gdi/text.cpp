// Text metrics, measuring and ExtTextOut.

#include <algorithm>
#include <cwchar>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/text_draw.h"

namespace gdi_internal {

// Falls back to the face of DefaultFont() when the DC has no font or its font has no face; null
// only when that lookup also fails.
FontFace* FaceOf(const DcObject& dc) {
    if (dc.font && dc.font->face) {
        return dc.font->face.get();
    }
    auto fallback = FindFont(DefaultFont());
    return fallback ? fallback->face.get() : nullptr;
}

bool Underlined(const DcObject& dc) {
    return dc.font && dc.font->logFont.lfUnderline;
}

int RunWidth(FontFace& face, std::wstring_view text) {
    int width = 0;
    for (wchar_t ch : text) {
        width += face.GetGlyph(ch).advance;
    }
    return width;
}

void DrawRun(DcObject& dc, FontFace& face, int x, int y, std::wstring_view text, const RECT& clip) {
    Surface* target = dc.Target();
    if (!target) {
        return;
    }
    RECT bounds;
    const RECT surface = target->Bounds();
    // If the clip lies wholly off the surface, nothing is drawn, not even the opaque background.
    if (!IntersectRect(&bounds, &clip, &surface)) {
        return;
    }
    const FaceMetrics& metrics = face.Metrics();
    const int width = RunWidth(face, text);
    if (dc.backMode == OPAQUE) {
        // The background cell is the run's advance width by ascent plus descent, trimmed to the
        // drawable bounds.
        RECT cell{x, y, x + width, y + metrics.ascent + metrics.descent};
        if (IntersectRect(&cell, &cell, &bounds)) {
            FillDeviceRect(*target, cell, dc.backColour);
        }
    }
    const int baseline = y + metrics.ascent;
    int pen = x;
    for (wchar_t ch : text) {
        const Glyph& glyph = face.GetGlyph(ch);
        const int left = pen + glyph.left;
        // Glyph offsets are relative to the baseline: with y 10, ascent 12 and glyph.top 9, the
        // baseline is 22 and the glyph's top row lands at 13.
        const int top = baseline - glyph.top;
        if (left < bounds.right && left + glyph.width > bounds.left && top < bounds.bottom &&
            top + glyph.rows > bounds.top) {
            // Starting at the first visible row and column skips clipped coverage; coverage is
            // row-major with a stride of glyph.width.
            for (int row = std::max(0, bounds.top - top);
                 row < glyph.rows && top + row < bounds.bottom; ++row) {
                const std::uint8_t* cov = glyph.coverage.data() + row * glyph.width;
                for (int col = std::max(0, bounds.left - left);
                     col < glyph.width && left + col < bounds.right; ++col) {
                    if (cov[col]) {
                        BlendPixel(*target, left + col, top + row, dc.textColour, cov[col]);
                    }
                }
            }
        }
        // The pen moves even for glyphs clipped away, so later characters keep their positions.
        pen += glyph.advance;
    }
    if (Underlined(dc)) {
        // The underline starts one row above baseline plus underlinePosition: baseline 22,
        // position 2 and thickness 1 fill row 23 only.
        RECT line{x, baseline + metrics.underlinePosition - 1, x + width,
                  baseline + metrics.underlinePosition - 1 + metrics.underlineThickness};
        if (IntersectRect(&line, &line, &bounds)) {
            FillDeviceRect(*target, line, dc.textColour);
        }
    }
}

}  // namespace gdi_internal

using namespace gdi_internal;

BOOL GetTextMetrics(HDC dc, TEXTMETRICW* metrics) {
    auto state = FindDc(dc);
    FontFace* face = state ? FaceOf(*state) : nullptr;
    if (!face || !metrics) {
        return FALSE;
    }
    const FaceMetrics& m = face->Metrics();
    *metrics = TEXTMETRICW{};
    metrics->tmAscent = m.ascent;
    metrics->tmDescent = m.descent;
    metrics->tmHeight = m.ascent + m.descent;
    metrics->tmInternalLeading = m.internalLeading;
    metrics->tmExternalLeading = 0;
    metrics->tmAveCharWidth = m.averageWidth;
    metrics->tmMaxCharWidth = m.maxWidth;
    // Style fields come only from a selected font; with the default face they stay zero from the
    // reset above.
    if (state->font) {
        metrics->tmWeight =
            state->font->logFont.lfWeight ? state->font->logFont.lfWeight : FW_NORMAL;
        metrics->tmItalic = state->font->logFont.lfItalic;
        metrics->tmUnderlined = state->font->logFont.lfUnderline;
        metrics->tmStruckOut = state->font->logFont.lfStrikeOut;
    }
    return TRUE;
}

BOOL GetTextExtentExPoint(HDC dc, const wchar_t* text, int count, int maxExtent, int* fit,
                          int* partialExtents, SIZE* size) {
    auto state = FindDc(dc);
    FontFace* face = state ? FaceOf(*state) : nullptr;
    // A zero count with null text is accepted and measures as width 0.
    if (!face || count < 0 || (count > 0 && !text)) {
        return FALSE;
    }
    int width = 0;
    int fitting = 0;
    bool stillFits = true;
    for (int i = 0; i < count; ++i) {
        width += face->GetGlyph(text[i]).advance;
        if (partialExtents) {
            partialExtents[i] = width;
        }
        // fit is the longest prefix within maxExtent: advances 5, 6, 7 with maxExtent 12 give
        // widths 5, 11, 18 and fit 2; stillFits keeps it a prefix count.
        if (stillFits && width <= maxExtent) {
            fitting = i + 1;
        } else {
            stillFits = false;
        }
    }
    if (fit) {
        *fit = fitting;
    }
    if (size) {
        size->cx = width;
        size->cy = face->Metrics().ascent + face->Metrics().descent;
    }
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const wchar_t* text, int count, SIZE* size) {
    // maxExtent 0 does not matter here because fit is not requested.
    return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text,
                UINT count, const int* advances) {
    auto state = FindDc(dc);
    if (!state || !state->Target() || (count > 0 && !text)) {
        return FALSE;
    }
    RECT clip = state->Clip();
    // The fill is clipped only to the DC's clip, before ETO_CLIPPED narrows it, and it happens
    // even when there is no text.
    if (rect && (options & ETO_OPAQUE)) {
        RECT fill = state->DeviceRect(*rect);
        if (IntersectRect(&fill, &fill, &clip)) {
            FillDeviceRect(*state->Target(), fill, state->backColour);
        }
    }
    // Returning before the face lookup lets an empty string fill the rectangle without needing a
    // font.
    if (count == 0) {
        return TRUE;
    }
    FontFace* face = FaceOf(*state);
    if (!face) {
        return FALSE;
    }
    if (rect && (options & ETO_CLIPPED)) {
        RECT limit = state->DeviceRect(*rect);
        // If the rectangle misses the clip, clip becomes empty and DrawRun then draws nothing.
        IntersectRect(&clip, &clip, &limit);
    }
    std::wstring_view run(text, count);
    if (!advances) {
        DrawRun(*state, *face, state->DeviceX(x), state->DeviceY(y), run, clip);
        return TRUE;
    }
    // Caller-given advances: one character at a time.
    int pen = state->DeviceX(x);
    for (UINT i = 0; i < count; ++i) {
        DrawRun(*state, *face, pen, state->DeviceY(y), run.substr(i, 1), clip);
        pen += advances[i];
    }
    return TRUE;
}
