#pragma once

// One page of the gallery: a panel over the frame's content area holding a column of controls.
// A column taller than the panel scrolls by the panel's bar or with the finger (pan scrolling,
// as the settings panel scrolls), so every page fits the small screen too. What its controls
// tell (commands, notifications, owner-drawn rows) and a tap on a free spot go on to the frame.

#include <vector>

#include "platform/win/window_impl.h"
#include "shell/pan_scroller.h"

class GalleryPage : public platform::WindowImpl {
public:
    // A control drawn without a box of its own (a text field, the viewer above the browser):
    // the page draws one around it, in the pixels just outside the control.
    void AddBox(HWND control) { boxed_.push_back(control); }
    // After the controls are placed: the column is `contentHeight` tall. Shows its top.
    void SetContentHeight(int contentHeight);

protected:
    LPCWSTR WindowClassName() const override { return L"TQGalleryPage"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void Paint(HDC dc, const RECT& update);

    CPanScroller scroller_;
    std::vector<HWND> boxed_;
};
