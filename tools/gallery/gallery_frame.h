#pragma once

// The gallery's one top-level window: the controls and shell services built so far, laid out
// as the main frame lays them out (tab bar on top, segment selector below it, busy band at the
// bottom), and a line above the band telling what the last selection, command or gesture was.
// Between them one page for each tab:
//   library   list rows, the book header and the page slider
//   reader    the HTML text viewer with a synopsis, and the browser host
//   store     a text field, a password field and a list view of 2,000 owner-drawn rows
//   settings  every kind of button and label in its states
// A page taller than its room scrolls with the finger. Tapping a free spot asks a question
// in a message box. The reader's soft-key bar stands below it all.

#include <string>

#include "controls/book_header.h"
#include "controls/busy_indicator.h"
#include "controls/button_kinds.h"
#include "controls/labels.h"
#include "controls/list_item.h"
#include "controls/menu_bar.h"
#include "controls/page_slider.h"
#include "controls/segment_selector.h"
#include "controls/tab_bar.h"
#include "controls/touch_area.h"
#include "gallery_fields.h"
#include "gallery_page.h"
#include "platform/win/window_impl.h"

class GalleryFrame : public platform::WindowImpl, ITouchAreaPainter, IListItemPainter {
public:
    enum Page { PAGE_LIBRARY, PAGE_READER, PAGE_STORE, PAGE_SETTINGS, PAGE_COUNT };

    GalleryFrame();
    ~GalleryFrame() override;

    // The page of a --page name ("library", "reader", "store", "settings"); false for others.
    static bool PageByName(const std::string& name, Page* page);

    // Creates the frame over the work area with its controls, shown at `page`. With
    // `showPressed` one button is held down, to be seen pressed (headless pictures). The soft-key
    // bar's menu is open at the start on the library page, where it covers the least.
    bool CreateGallery(Page page = PAGE_LIBRARY, bool showPressed = false);

protected:
    LPCWSTR WindowClassName() const override { return L"TQGalleryFrame"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void CreateLibraryPage();
    void CreateReaderPage();
    void CreateStorePage();
    void CreateSettingsPage();
    void LayOut();
    void LayOutLibrary(int width);
    void LayOutReader(int width, int height);
    void LayOutStore(int width, int height);
    void LayOutSettings(int width);
    void ShowPage(Page page);
    int ColumnWidth(Page page) const;
    RECT StatusRect() const;
    void SetStatus(const std::wstring& status);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnGesture(LPARAM lParam);
    void Paint(HDC dc);
    void Paint(HDC dc, const RECT& client, UINT id) override;
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override;

    CTabBar tabs_;
    CSegmentSelector sorter_;
    CBusyIndicator busy_;
    GalleryPage pages_[PAGE_COUNT];
    Page page_ = PAGE_LIBRARY;
    // The library page.
    CTouchArea rows_;
    CBookHeader header_;
    CTouchArea sliderArea_;
    CPageSlider slider_;
    // The reader page.
    HWND viewer_ = nullptr;
    HWND browser_ = nullptr;
    // The store page.
    HWND email_ = nullptr;
    HWND password_ = nullptr;
    HWND list_ = nullptr;
    BookListPainter listPainter_;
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
    std::wstring status_ = L"Tap here for a message box.";
};
