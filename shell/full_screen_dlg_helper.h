#pragma once

// What the four full-screen dialogs share. CFullScreenDlgHelper sizes a dialog to the work area
// (less the soft-key bar on touch screens), follows screen rotations and keeps the dialog's bar
// on top while it is active. CFullScreenDialog is their common base: it runs on the empty
// template, owns the helper, the soft-key bar and the optional column scroller, and routes the
// messages every dialog answers alike, so each dialog writes only its own controls.
//
// Back (the Escape key) and closing the window end a dialog as its Cancel command does; the
// dialog acts on the key's release only, so the release does not reach the screen beneath.

#include "controls/menu_bar.h"
#include "platform/shellui/shell_noops.h"
#include "platform/win/dialog_impl.h"
#include "platform/win/win_defs.h"
#include "shell/pan_scroller.h"
#include "shell/res_string_box.h"

class CFullScreenDlgHelper {
public:
    CFullScreenDlgHelper();
    virtual ~CFullScreenDlgHelper() = default;

    // At the end of a dialog's initialisation: the title, the shell's dialog set-up, the size.
    void Init(HWND dialog);
    // The work area's width and height (less the soft-key bar on touch screens); the dialog
    // stays where it is.
    void Resize();
    void OnSettingChange(WPARAM wParam, LPARAM lParam);

    virtual LRESULT OnNcActivate(WPARAM wParam);
    // Fills the client area with the background colour (white unless set).
    virtual LRESULT OnEraseBkgnd(HDC dc);
    void SetBackground(COLORREF colour) { m_background = colour; }

    HWND GetDialog() const { return m_hDlg; }

private:
    HWND m_hDlg = nullptr;
    SHACTIVATEINFO m_sai{};
    COLORREF m_background = RGB(255, 255, 255);
};

// The grey-blue behind the columns of option rows, fields and buttons.
inline constexpr COLORREF kPanelBackground = 0xE4EAEE;

class CFullScreenDialog : public platform::DialogImpl {
public:
    // Runs the dialog over `parent` on the empty template; the code given to its end.
    INT_PTR DoModal(HWND parent);

protected:
    CFullScreenDialog();

    // Creates the controls and the bar; the base then runs the helper's Init.
    virtual void OnInitDialog(HWND hwnd) = 0;
    // Places the controls in a client rectangle that is not empty.
    virtual void Layout(const RECT& client) = 0;
    // True when the command was the dialog's.
    virtual bool OnCommand(HWND hwnd, WORD id, WORD code) = 0;
    // The command Back and closing send: Cancel unless the dialog says otherwise.
    virtual WORD BackCommand() const { return IDCANCEL; }
    // Further messages of one dialog (painting, focus, results of queued work).
    virtual bool OnOtherMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // The background: the helper's fill unless the dialog paints its own.
    virtual LRESULT OnEraseBkgnd(HDC dc) { return m_helper.OnEraseBkgnd(dc); }
    // When the window goes: the base then removes the bar.
    virtual void OnDestroyDialog() {}
    // The dialogs whose column scrolls hand out their scroller.
    virtual CPanScroller* Scroller() { return nullptr; }

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    CFullScreenDlgHelper m_helper;
    CMenuBar m_menuBar;
};

// Two texts that read as one line, centred as a whole from `top` in `area` and wrapped at
// blanks: `first` in one colour, `second` continuing after it in another (the About dialog's
// update link, the sign-in footer). The DC's font is used.
void DrawJoinedTexts(HDC dc, const RECT& area, int top, const wchar_t* first, COLORREF firstColour,
                     const wchar_t* second, COLORREF secondColour, int lineHeight);
// The line height of those texts in `font`: one line of "Åy", 2 pixels more on small screens.
int JoinedTextLineHeight(HWND window, HFONT font);
