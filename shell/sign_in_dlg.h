#pragma once

// Signing in with an e-mail address and password, and in its account mode the stored account
// with a sign-out command. In sign-in mode each field shows a placeholder that turns into its
// edit on the first tap. The sign-in runs on this thread; on success the login is kept for the
// next start, and when it cannot be kept the user hears why before the dialog ends.
//
// Results: IDC_SIGNIN_OK (signed in; the caller synchronises), IDM_SIGN_OUT (the caller signs
// out), IDM_CANCEL or IDCANCEL (nothing happened).

#include <string>
#include <string_view>

#include "controls/button_kinds.h"
#include "controls/labels.h"
#include "controls/touch_area.h"
#include "server/stored_login.h"
#include "shell/full_screen_dlg_helper.h"

class CSignInDlg : public CFullScreenDialog, private ITouchAreaPainter {
public:
    static constexpr UINT kEmailEditId = 6000;
    static constexpr UINT kPasswordEditId = 6001;
    static constexpr UINT kForgotButtonId = 6002;
    static constexpr UINT kFooterId = 6003;
    static constexpr UINT kEmailLinkId = 6004;
    static constexpr UINT kPasswordLinkId = 6005;

    // How a login is kept (SaveLoginCredentials unless replaced; tests make it fail).
    using LoginSaver = LoginSaveResult (*)(std::wstring_view email, std::wstring_view password);
    static void SetLoginSaver(LoginSaver saver);

    CSignInDlg();
    ~CSignInDlg() override;

    // Before the dialog runs: true shows the stored account with the sign-out command.
    void SetAccountMode(bool accountMode) { m_bAccountMode = accountMode; }
    bool IsAccountMode() const { return m_bAccountMode; }

protected:
    void OnInitDialog(HWND hwnd) override;
    void Layout(const RECT& client) override;
    bool OnCommand(HWND hwnd, WORD id, WORD code) override;
    bool OnOtherMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;
    LRESULT OnEraseBkgnd(HDC dc) override;
    void OnDestroyDialog() override;
    CPanScroller* Scroller() override { return &m_scroller; }

private:
    void Paint(HDC dc, const RECT& client, UINT id) override;
    // The edit takes the place of its placeholder link and the focus.
    void RevealEdit(HWND edit, HWND link);
    void OpenPage(UINT urlId);
    void OnOk();
    void FailAndRetry(UINT textId);
    std::wstring ReadEdit(HWND edit) const;

    CPanScroller m_scroller;
    std::wstring m_email;
    std::wstring m_password;
    CLabel m_title;
    HWND m_hEmailEdit = nullptr;
    HWND m_hPasswordEdit = nullptr;
    CIconButton m_forgotButton;
    CIconButton m_okButton;
    CTouchArea m_footer;
    CLinkLabel m_emailLink;
    CLinkLabel m_passwordLink;
    bool m_bAccountMode = false;
};
