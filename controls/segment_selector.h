#pragma once

// The library view's three-segment sort selector, painted into one back buffer the width of
// the screen. Selection and notification follow the tab bar's rules; the parent hears the
// segment's index.

#include "controls/bitmap_buffer.h"
#include "controls/image.h"
#include "platform/win/window_impl.h"

class CSegmentSelector : public platform::WindowImpl {
public:
    static constexpr int kSegments = 3;

    CSegmentSelector() = default;
    ~CSegmentSelector() override;

    void LoadImages();
    void Layout(bool force);
    // Only 0 <= index < 3 selects; anything else is ignored.
    void Select(int index, bool notify);
    void PaintSegment(int index, bool selected);

    int GetSelectedIndex() const { return m_nSelected; }
    int GetBarHeight() const { return m_nBarHeight; }
    const RECT& GetSegmentRect(int index) const { return m_segments[index]; }
    const CBitmapBuffer& GetBackBuffer() const { return m_buffer; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQSegmentSelector"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static constexpr UINT_PTR kNotifyTimer = 1000;
    static constexpr UINT kNotifyDelayMs = 300;

    void PaintBar();
    void Notify(int index);

    RECT m_segments[kSegments] = {};
    CBitmapBuffer m_buffer;
    int m_nSelected = 0;
    int m_nSegmentHeight = 20;
    int m_nSegmentWidth = 0;
    int m_nLeft = 0;
    int m_nBarHeight = 0;
    bool m_bKeyNavigation = false;
    // Normal and selected picture of each segment.
    CImage m_images[kSegments * 2];
};
