#pragma once

// The reader toolbar's page slider: a track filled green left of the thumb and grey right of
// it, with the thumb picture centred on the boundary. The owner sizes it, hit-tests, drags
// and repaints; x is measured from the track's left edge. A range of one value or a track of
// no width puts the thumb at the left edge, and every x gives the minimum.

#include "controls/image.h"

class CPageSlider {
public:
    CPageSlider();
    virtual ~CPageSlider() = default;

    void SetSize(int width, int height);
    // Stores the range, then places the current position in it.
    void SetRange(int minimum, int maximum);
    // Clamps to the range, stores, and moves the thumb.
    void SetPos(int position);
    int PosFromX(int x) const;
    void SetPosFromX(int x) { SetPos(PosFromX(x)); }
    // Paints the track with its top-left corner at (x, y).
    void Paint(HDC dc, int x, int y) const;

    int GetPos() const { return m_nPos; }
    int GetMin() const { return m_nMin; }
    int GetMax() const { return m_nMax; }
    int GetThumbOffset() const { return m_nThumbOffset; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    const CImage& GetThumb() const { return m_thumb; }

private:
    // The range and the track divide nothing by zero.
    bool IsDegenerate() const { return m_nMax <= m_nMin || m_nWidth <= 0; }

    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nThumbOffset = 0;
    CImage m_thumb;
};
