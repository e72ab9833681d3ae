#pragma once

// The main frame's tab bar: four tabs (library, reader, store, settings) painted into one
// back buffer the width of the screen. A tab is chosen by a tap or by Left and Right; the
// parent hears WM_SELECTION_CHANGED with the tab's command, by the rules of CSelectionBar.

#include <vector>

#include "controls/image.h"
#include "controls/selection_bar.h"

inline constexpr UINT ID_TAB_LIBRARY = 9001;
inline constexpr UINT ID_TAB_READER = 9002;
inline constexpr UINT ID_TAB_STORE = 9003;
inline constexpr UINT ID_TAB_SETTINGS = 9004;

class CTabBar : public CSelectionBar {
public:
    struct Tab {
        UINT labelId;
        CImage* icon;  // owned
        UINT command;
    };

    CTabBar() { m_nBarHeight = 20; }
    ~CTabBar() override;

    void BuildTabs();
    void Layout(bool force);
    void Select(UINT command, bool notify);
    void PaintTab(int index, bool selected);

    int GetTabWidth() const { return m_nTabWidth; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQTabBar"; }
    int ItemCount() const override { return static_cast<int>(m_tabs.size()); }
    WPARAM ItemValue(int index) const override { return m_tabs[index].command; }
    void PaintItem(int index, bool selected) override { PaintTab(index, selected); }
    void SelectItem(int index) override { Select(m_tabs[index].command, true); }
    int HitTest(LPARAM lParam) const override;
    void PlaceItems(int screenWidth) override;

private:
    std::vector<Tab> m_tabs;
    int m_nTabWidth = 0;
};
