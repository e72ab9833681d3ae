#pragma once

// The main frame's tab bar: four tabs (library, reader, store, settings) painted into one
// back buffer the width of the screen. A tab is chosen by a tap or by Left and Right; the
// parent hears WM_SELECTION_CHANGED with the tab's command, at once until the first Left or
// Right key and from then on 300 ms after the last selection. Up and Down post
// WM_FOCUS_LEAVE_BAR to the parent.

#include <vector>

#include "controls/bitmap_buffer.h"
#include "controls/image.h"
#include "platform/win/window_impl.h"

inline constexpr UINT ID_TAB_LIBRARY = 9001;
inline constexpr UINT ID_TAB_READER = 9002;
inline constexpr UINT ID_TAB_STORE = 9003;
inline constexpr UINT ID_TAB_SETTINGS = 9004;

class CTabBar : public platform::WindowImpl {
public:
    struct Tab {
        UINT labelId;
        CImage* icon;  // owned
        UINT command;
    };

    CTabBar() = default;
    ~CTabBar() override;

    void BuildTabs();
    void Layout(bool force);
    void Select(UINT command, bool notify);
    void SelectPrevious();
    void SelectNext();
    void PaintTab(int index, bool selected);

    int GetSelectedIndex() const { return m_nSelected; }
    int GetBarHeight() const { return m_nBarHeight; }
    int GetTabWidth() const { return m_nTabWidth; }
    const CBitmapBuffer& GetBackBuffer() const { return m_buffer; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQTabBar"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static constexpr UINT_PTR kNotifyTimer = 1000;
    static constexpr UINT kNotifyDelayMs = 300;

    void Notify(UINT command);

    std::vector<Tab> m_tabs;
    CBitmapBuffer m_buffer;
    int m_nSelected = 0;
    int m_nBarHeight = 20;
    int m_nTabWidth = 0;
    bool m_bKeyNavigation = false;
};
