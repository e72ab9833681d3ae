#pragma once

// The common base of the seven views that the main frame shows one at a time between its tab
// bar and its busy overlay. Every view is created anew on each switch to it and deleted on the
// next switch; what must survive lives in AppState. A view owns its soft-key menu bar, which it
// creates in WM_CREATE and which goes with the view.

#include "controls/menu_bar.h"
#include "platform/win/window_impl.h"
#include "shell/view_ids.h"

class CViewBase : public platform::WindowImpl {
public:
    CViewBase() = default;
    // Destroys the menu bar; the window goes with the WindowImpl base.
    ~CViewBase() override;

    virtual int GetViewId() const = 0;
    // Run when the frame posts WM_VIEW_CREATED after creating the view, and again by the
    // frame when a synchronisation that it showed ends.
    virtual void OnViewCreated() = 0;
    // Fills the client area white; the message counts as handled.
    virtual LRESULT OnEraseBkgnd(HDC dc);

    CMenuBar& MenuBar() { return m_menuBar; }

protected:
    CMenuBar m_menuBar;
};
