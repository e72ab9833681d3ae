/*
 * Destroys each view's menu bar when the view is deleted, and paints every view's background solid
 * white.
 */
#include "shell/view_base.h"

#include "controls/drawing.h"
#include "platform/win/win.h"

CViewBase::~CViewBase() {
    m_menuBar.Destroy();
}

LRESULT CViewBase::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    return 1;
}
