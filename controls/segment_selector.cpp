/*
 * Paints the three sort segments of a CSelectionBar. LoadImages must run before layout, because
 * PlaceItems takes the segment size from the last picture. PaintSegment draws a picture and its
 * label into the back buffer and records the segment's rectangle, which HitTest then checks taps
 * against. Select moves the selection through the base class, repaints the window at once and
 * reports the index when asked.
 */
#include "controls/segment_selector.h"

#include "controls/control_messages.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "platform/win/win.h"

namespace {

// Normal, selected for each segment; the last segment's selected picture is 3010.
constexpr UINT kImageIds[CSegmentSelector::kSegments * 2] = {3004, 3005, 3006, 3007, 3008, 3010};
constexpr UINT kFirstLabel = 2005;  // IDS_SORT_SEGMENTS

}  // namespace

CSegmentSelector::~CSegmentSelector() {
    DestroyWindow();
    for (CImage& image : m_images) {
        image.Release();
    }
    m_buffer.Release();
}

void CSegmentSelector::LoadImages() {
    for (int i = 0; i < kSegments * 2; ++i) {
        m_images[i].LoadFromResource(kImageIds[i], L"PNG", g_hGraphicsModule);
    }
}

void CSegmentSelector::PlaceItems(int screenWidth) {
    // Every segment gets the size of this one picture; with segments 80 wide on a 240-wide screen,
    // m_nLeft is (240 - 240) >> 1 = 0.
    const CImage& measure = m_images[kSegments * 2 - 1];
    m_nSegmentHeight = measure.GetHeight();
    m_nSegmentWidth = measure.GetWidth();
    m_nLeft = (screenWidth - kSegments * m_nSegmentWidth) >> 1;
    m_nBarHeight = m_nSegmentHeight + ScaleY(10);
}

void CSegmentSelector::PaintBar() {
    HDC dc = m_buffer.m_hDC;
    if (!dc) {
        return;
    }
    const int w = m_buffer.GetWidth(), h = m_nBarHeight;
    GradientFillRect(dc, RECT{0, 0, w, h}, RGB(225, 223, 212), RGB(173, 170, 166),
                     GRADIENT_FILL_RECT_V);
    // Three one-pixel lines close the bottom of the bar.
    FillSolidRect(dc, RECT{0, h - 3, w, h - 2}, RGB(160, 157, 156));
    FillSolidRect(dc, RECT{0, h - 2, w, h - 1}, RGB(185, 185, 185));
    FillSolidRect(dc, RECT{0, h - 1, w, h}, RGB(236, 236, 236));
    // The base paints each segment after the background, so the segments lie over the gradient.
    CSelectionBar::PaintBar();
}

void CSegmentSelector::PaintSegment(int index, bool selected) {
    HDC dc = m_buffer.m_hDC;
    if (!dc || index < 0 || index >= kSegments) {
        return;
    }
    const int left = m_nLeft + index * m_nSegmentWidth;
    // With a segment 20 high in a bar 30 high, the top is 5.
    const int top = (m_nBarHeight - m_nSegmentHeight) / 2;
    RECT r{left, top, left + m_nSegmentWidth, top + m_nSegmentHeight};
    // Rectangles are set only by painting, so before the first paint HitTest finds none and
    // returns -1.
    m_segments[index] = r;
    m_images[index * 2 + (selected ? 1 : 0)].DrawAt(dc, r.left, r.top);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(89, 85, 85));
    HGDIOBJ oldFont = SelectObject(dc, FontTable::GetInstance()->GetFont(7));
    // Labels are consecutive ids, so segment 2 reads text 2007.
    CResString label(kFirstLabel + static_cast<UINT>(index));
    DrawText(dc, label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
}

void CSegmentSelector::Select(int index, bool notify) {
    // A negative index would paint and report a segment that does not exist.
    if (index < 0 || index >= kSegments) {
        return;
    }
    MoveSelection(index);
    // Paints the new selection before the parent hears of it.
    UpdateWindow(m_hWnd);
    if (notify) {
        Notify(index);
    }
}

int CSegmentSelector::HitTest(LPARAM lParam) const {
    // x is read signed, y unsigned from the high word.
    const POINT pt{GET_X_LPARAM(lParam), static_cast<LONG>(HIWORD(lParam))};
    for (int i = 0; i < kSegments; ++i) {
        if (PtInRect(&m_segments[i], pt)) {
            return i;
        }
    }
    return -1;
}
