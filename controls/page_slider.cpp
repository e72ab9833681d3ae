/*
 * Keeps a position clamped to a range and the thumb's pixel offset derived from it. SetRange and
 * SetPos both recompute the offset. PosFromX maps a track x back to a position, and Paint splits
 * the track at the stored offset.
 */
#include "controls/page_slider.h"

#include "controls/drawing.h"
#include "controls/globals.h"

CPageSlider::CPageSlider() {
    // The thumb picture comes from the graphics module; when that module is absent the track still
    // paints, and only the thumb picture depends on it.
    m_thumb.LoadFromResource(3036, L"PNG", g_hGraphicsModule);
}

void CPageSlider::SetSize(int width, int height) {
    // Only stores the size; the thumb offset follows a new width at the next SetPos or SetRange.
    m_nWidth = width;
    m_nHeight = height;
}

void CPageSlider::SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
    // Re-clamping the current position keeps m_nPos and m_nThumbOffset consistent with the new
    // range.
    SetPos(m_nPos);
}

void CPageSlider::SetPos(int position) {
    if (position < m_nMin) {
        position = m_nMin;
    }
    if (position > m_nMax) {
        position = m_nMax;
    }
    m_nPos = position;
    // For example, with range 1 to 11, width 200 and position 6, the offset is 5 * 200 / 10 = 100.
    if (IsDegenerate()) {
        m_nThumbOffset = 0;
        return;
    }
    // Single precision, truncated: the thumb lands where it always has.
    m_nThumbOffset =
        static_cast<int>(static_cast<float>(position - m_nMin) * static_cast<float>(m_nWidth) /
                         static_cast<float>(m_nMax - m_nMin));
}

int CPageSlider::PosFromX(int x) const {
    if (IsDegenerate()) {
        return m_nMin;
    }
    // Does not clamp: with range 1 to 11 and width 200, x = 100 gives 10 / 200 * 100 + 1 = 6, but
    // an x past the track gives a value above the maximum, which SetPosFromX then clamps through
    // SetPos.
    return static_cast<int>(static_cast<float>(m_nMax - m_nMin) / static_cast<float>(m_nWidth) *
                                static_cast<float>(x) +
                            static_cast<float>(m_nMin));
}

void CPageSlider::Paint(HDC dc, int x, int y) const {
    const int t = m_nThumbOffset, w = m_nWidth, h = m_nHeight;
    GradientFillRect(dc, RECT{x, y, x + t, y + h}, RGB(36, 67, 14), RGB(105, 165, 54),
                     GRADIENT_FILL_RECT_V);
    GradientFillRect(dc, RECT{x + t, y, x + w, y + h}, RGB(200, 200, 200), RGB(225, 225, 225),
                     GRADIENT_FILL_RECT_V);
    // Centres the thumb on the boundary both ways; a thumb 20 tall on a track 10 tall is drawn 5
    // pixels above the track's top.
    m_thumb.DrawAt(dc, x + t - (m_thumb.GetWidth() >> 1), y - ((m_thumb.GetHeight() - h) >> 1));
}
