#pragma once

// The gallery's one top-level window: the controls built so far, laid out as the main frame
// lays them out (tab bar on top, segment selector below it, busy band at the bottom), and a
// line telling what the last selection was. Between them one of two pages: the library tab
// shows list rows, the book header and the page slider; the settings tab every kind of button
// and label in its states. Tapping a free spot asks a question in a message box.
// The reader's soft-key bar stands below it, with its menu open at the start.

#include <memory>
#include <string>

#include "controls/book_header.h"
#include "controls/busy_indicator.h"
#include "controls/button_kinds.h"
#include "controls/labels.h"
#include "controls/list_item.h"
#include "controls/page_slider.h"
#include "controls/menu_bar.h"
#include "controls/segment_selector.h"
#include "controls/tab_bar.h"
#include "controls/touch_area.h"
#include "platform/win/window_impl.h"

class GalleryFrame : public platform::WindowImpl, ITouchAreaPainter, IListItemPainter {
public:
    enum Page { PAGE_LIBRARY, PAGE_SETTINGS };

    GalleryFrame();
    ~GalleryFrame() override;

    // Creates the frame over the work area with its controls, shown at `page`. With
    // `showPressed` one button is held down, to be seen pressed (headless pictures).
    bool CreateGallery(Page page = PAGE_LIBRARY, bool showPressed = false);

protected:
    LPCWSTR WindowClassName() const override { return L"TQGalleryFrame"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void CreateKit();
    void LayOut();
    void LayOutKit(int top);
    void ShowPage(Page page);
    void Paint(HDC dc);
    void Paint(HDC dc, const RECT& client, UINT id) override;
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override;

    CTabBar tabs_;
    CSegmentSelector sorter_;
    CBusyIndicator busy_;
    Page page_ = PAGE_LIBRARY;
    // The library page.
    CTouchArea rows_;
    CBookHeader header_;
    CTouchArea sliderArea_;
    CPageSlider slider_;
    // The settings page.
    CLabel heading_;
    CPlainButton plain_, pressed_;
    CIconButton icon_;
    CValueButton value_;
    CToggleButton toggleOn_, toggleOff_;
    COptionButton optionOn_, optionOff_;
    CImageLabel imageLabel_;
    CLinkLabel link_;
    CMenuBar menuBar_;
    std::wstring status_ = L"Tap a tab or a segment; tap here for a message box.";
    HFONT font_ = nullptr;
};
