/*
 * Makes the four tabs of the main frame's tab bar on top of CSelectionBar. Tabs and their icons
 * are built lazily on the first Layout, and the tab width is the screen width split evenly.
 * PaintTab draws one tab's gradient, icon and label into the shared back buffer. Select finds a
 * tab by command and moves and reports the selection through the base class. HitTest divides the
 * tap's x by the tab width.
 */
#include "controls/tab_bar.h"

#include "controls/control_messages.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "platform/win/win.h"

namespace {

struct TabSpec {
    UINT labelId;
    UINT iconId;
    UINT command;
};

// The order here fixes each tab's index, its place from the left and its Left and Right order.
constexpr TabSpec kTabs[] = {
    {2002, 3001, ID_TAB_LIBRARY},   // IDS_TAB_LIBRARY
    {2003, 3002, ID_TAB_READER},    // IDS_TAB_READER
    {2099, 3029, ID_TAB_STORE},     // IDS_TAB_STORE
    {2004, 3003, ID_TAB_SETTINGS},  // IDS_TAB_SETTINGS
};

}  // namespace

CTabBar::~CTabBar() {
    DestroyWindow();
    for (Tab& tab : m_tabs) {
        delete tab.icon;
    }
    m_tabs.clear();
    m_buffer.Release();
}

void CTabBar::BuildTabs() {
    // Set here, so the constructor's height of 20 holds only until the first layout.
    m_nBarHeight = ScaleY(32);
    for (const TabSpec& tab : kTabs) {
        auto* icon = new CImage();
        icon->LoadFromResource(tab.iconId, L"PNG", g_hGraphicsModule);
        m_tabs.push_back(Tab{tab.labelId, icon, tab.command});
    }
}

void CTabBar::Layout(bool force) {
    // Tabs are built once; later layouts reuse them.
    if (m_tabs.empty()) {
        BuildTabs();
    }
    CSelectionBar::Layout(force);
}

void CTabBar::PlaceItems(int screenWidth) {
    // Integer division: on a 250-wide screen each tab is 62 wide, and the last 2 pixels belong to
    // no tab.
    m_nTabWidth = screenWidth / static_cast<int>(m_tabs.size());
}

void CTabBar::Select(UINT command, bool notify) {
    int index = -1;
    for (int i = 0; i < static_cast<int>(m_tabs.size()); ++i) {
        if (m_tabs[i].command == command) {
            // The last tab with a matching command wins; an unknown command changes nothing.
            index = i;  // the last tab with the command
        }
    }
    if (index < 0) {
        return;
    }
    MoveSelection(index);
    if (notify) {
        Notify(index);
    }
}

void CTabBar::PaintTab(int index, bool selected) {
    HDC dc = m_buffer.m_hDC;
    if (!dc || index < 0 || index >= static_cast<int>(m_tabs.size())) {
        return;
    }
    const int w = m_nTabWidth, h = m_nBarHeight, x = index * w;
    FillSolidRect(dc, RECT{x, 0, x + w, 1}, RGB(57, 73, 47));
    GradientFillRect(dc, RECT{x, 1, x + w, h >> 1}, selected ? RGB(90, 133, 58) : RGB(122, 178, 75),
                     selected ? RGB(75, 111, 48) : RGB(95, 142, 59), GRADIENT_FILL_RECT_V);
    GradientFillRect(dc, RECT{x, h >> 1, x + w, h}, selected ? RGB(60, 99, 32) : RGB(82, 131, 43),
                     selected ? RGB(46, 80, 23) : RGB(59, 99, 29), GRADIENT_FILL_RECT_V);
    FillSolidRect(dc, RECT{x, 1, x + 1, h}, RGB(78, 106, 58));
    FillSolidRect(dc, RECT{x, h - 1, x + w, h}, RGB(1, 1, 1));
    const CImage* icon = m_tabs[index].icon;
    if (icon && icon->IsLoaded()) {
        const int ix = x + (w - icon->GetWidth()) / 2;
        // The icon sits 5 scaled pixels above centre, leaving the bottom for the label, which is
        // drawn 4 pixels above the bar's bottom edge.
        const int iy = (h - icon->GetHeight()) / 2 - ScaleY(5);
        const RECT dest{ix, iy, ix + icon->GetWidth(), iy + icon->GetHeight()};
        icon->Draw(dc, &dest, nullptr);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ oldFont = SelectObject(dc, FontTable::GetInstance()->GetFont(7));
    CResString label(m_tabs[index].labelId);
    RECT textRect{x, 0, x + w, h - 4};
    DrawText(dc, label, -1, &textRect, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
}

int CTabBar::HitTest(LPARAM lParam) const {
    // Before the first layout there is no tab width to divide by: the tap is ignored.
    if (m_nTabWidth <= 0) {
        return kIgnoreTap;
    }
    // With tabs 62 wide, x = 249 gives 4, which the base ignores as past the last tab.
    return LOWORD(lParam) / m_nTabWidth;
}
