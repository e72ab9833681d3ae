#pragma once

// The gallery's one top-level window: the controls built so far, laid out as the main frame
// lays them out (tab bar on top, segment selector below it, busy band at the bottom), and a
// line telling what the last selection was. Tapping the middle asks a question in a message
// box. The reader's soft-key bar stands below it, with its menu open at the start.

#include <memory>
#include <string>

#include "controls/busy_indicator.h"
#include "controls/menu_bar.h"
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

    CTabBar tabs_;
    CSegmentSelector sorter_;
    CBusyIndicator busy_;
    CMenuBar menuBar_;
    std::wstring status_ = L"Tap a tab or a segment; tap here for a message box.";
    HFONT font_ = nullptr;
};
