#pragma once

// The gallery's one top-level window: the controls built so far, laid out as the main frame
// lays them out (tab bar on top, segment selector below it, busy band at the bottom), a text
// field and a long list of owner-drawn rows under them, and a line telling what the last
// selection was. Tapping that line asks a question in a message box.

#include <memory>
#include <string>

#include "controls/busy_indicator.h"
#include "controls/segment_selector.h"
#include "controls/tab_bar.h"
#include "platform/win/window_impl.h"

class GalleryFrame : public platform::WindowImpl {
public:
    GalleryFrame();
    ~GalleryFrame() override;

    // Creates the frame over the work area with its controls, shown.
    bool CreateGallery();

protected:
    LPCWSTR WindowClassName() const override { return L"TQGalleryFrame"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void LayOut();
    void Paint(HDC dc);
    void DrawRow(const DRAWITEMSTRUCT& item);
    RECT StatusRect() const;

    CTabBar tabs_;
    CSegmentSelector sorter_;
    CBusyIndicator busy_;
    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    std::wstring status_ = L"Tap a tab or a segment; tap here for a message box.";
    HFONT font_ = nullptr;
};
