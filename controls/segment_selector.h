#pragma once

// The library view's three-segment sort selector, painted into one back buffer the width of
// the screen. Selection and notification follow CSelectionBar; the parent hears the
// segment's index.

#include "controls/image.h"
#include "controls/selection_bar.h"

class CSegmentSelector : public CSelectionBar {
public:
    static constexpr int kSegments = 3;

    CSegmentSelector() = default;
    ~CSegmentSelector() override;

    void LoadImages();
    // Only 0 <= index < 3 selects; anything else is ignored.
    void Select(int index, bool notify);
    void PaintSegment(int index, bool selected);

    const RECT& GetSegmentRect(int index) const { return m_segments[index]; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQSegmentSelector"; }
    int ItemCount() const override { return kSegments; }
    WPARAM ItemValue(int index) const override { return static_cast<WPARAM>(index); }
    void PaintItem(int index, bool selected) override { PaintSegment(index, selected); }
    void SelectItem(int index) override { Select(index, true); }
    int HitTest(LPARAM lParam) const override;
    void PlaceItems(int screenWidth) override;
    void PaintBar() override;

private:
    RECT m_segments[kSegments] = {};
    int m_nSegmentHeight = 20;
    int m_nSegmentWidth = 0;
    int m_nLeft = 0;
    // Normal and selected picture of each segment.
    CImage m_images[kSegments * 2];
};
