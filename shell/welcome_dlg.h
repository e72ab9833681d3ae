#pragma once

// The first choice of a user who is not signed in: create an account (the caller opens the
// store's page) or sign in (the caller runs the sign-in dialog). Later, Back and closing
// choose neither.

#include "controls/button_kinds.h"
#include "controls/labels.h"
#include "shell/full_screen_dlg_helper.h"

class CWelcomeDlg : public CFullScreenDialog {
public:
    CWelcomeDlg();
    ~CWelcomeDlg() override;

protected:
    void OnInitDialog(HWND hwnd) override;
    void Layout(const RECT& client) override;
    bool OnCommand(HWND hwnd, WORD id, WORD code) override;
    CPanScroller* Scroller() override { return &m_scroller; }

private:
    CPanScroller m_scroller;
    CLabel m_title;
    CImageLabel m_text;
    CIconButton m_createButton;
    CIconButton m_signInButton;
};

// What the library view and the settings view do for a user who is not signed in: the welcome
// dialog over `parent`, then the store's page for a new account, or the sign-in dialog and, on
// success, a synchronisation reported to the frame. Returns the welcome dialog's result, or
// IDC_SIGNIN_OK once signed in.
INT_PTR RunWelcome(HWND parent);
