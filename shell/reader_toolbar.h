#pragma once

// The bar over the top of the reader's page: title and author with the details button on the
// upper half; the page slider, the page text and the full-screen button on the lower half, which
// shows the page as it lies under the bar, darkened. It tells its parent (the reader view) of a
// tap on a button or a released slider by WM_COMMAND with the id alone.

#include <string>

#include "controls/bitmap_buffer.h"
#include "controls/image.h"
#include "controls/page_slider.h"
#include "platform/win/window_impl.h"

namespace emh {
class DibSurface;
}

inline constexpr UINT IDC_TOOLBAR_DETAILS = 9000;
inline constexpr UINT IDC_TOOLBAR_FULLSCREEN = 9001;
// The slider was released; the parent reads its position.
inline constexpr UINT IDC_TOOLBAR_SLIDER = 9002;

class CReaderToolbar : public platform::WindowImpl {
public:
    // Height of the bar and of each of its halves, in 96-dpi pixels.
    static constexpr int kHeight = 60;
    static constexpr int kHalf = 30;

    CReaderToolbar();

    void SetTitle(std::wstring title) { m_title = std::move(title); }
    void SetAuthor(std::wstring author) { m_author = std::move(author); }
    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetAuthor() const { return m_author; }
    // The page it shows under its lower half; null until the book has loaded.
    void SetSurface(emh::DibSurface* surface) { m_pSurface = surface; }
    CPageSlider& Slider() { return m_slider; }
    // Whether the book's page count is known: until it is (the book is laid out behind its
    // first screen), the bar shows no page text and the slider takes no drag.
    void SetPagesKnown(bool known) { m_bPagesKnown = known; }
    bool PagesKnown() const { return m_bPagesKnown; }
    // The text after "page": the slider's position and maximum, counted from 1; empty while
    // the page count is not known.
    std::wstring PageText() const;
    bool IsDragging() const { return m_bDragging; }

    const RECT& SliderRect() const { return m_sliderRect; }
    const RECT& DetailsRect() const { return m_detailsRect; }
    const RECT& FullScreenRect() const { return m_fullScreenRect; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQReaderToolbar"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void Layout();
    // Paints the bar into the back buffer; false while there is none.
    bool Render();
    void OnButtonDown(int x, int y);
    void OnMouseMove(int x);
    void OnButtonUp(int x, int y);
    void RepaintNow();
    void Notify(UINT id);

    CBitmapBuffer m_backBuffer;
    CBitmapBuffer m_band;
    CPageSlider m_slider;
    CImage m_detailsImage;
    CImage m_fullScreenImage;
    std::wstring m_title;
    std::wstring m_author;
    emh::DibSurface* m_pSurface = nullptr;
    RECT m_sliderRect{};
    RECT m_detailsRect{};
    RECT m_fullScreenRect{};
    RECT m_titleRect{};
    RECT m_authorRect{};
    RECT m_pageTextRect{};
    bool m_bDragging = false;
    bool m_bPagesKnown = false;
};
