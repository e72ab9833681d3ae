#pragma once

// The About dialog of the settings view: the logo, the program's version with the space its
// books take, and a link that asks the session server whether a newer version is out. A newer
// version is required: the dialog opens its download page and the program ends.

#include "controls/image.h"
#include "controls/touch_area.h"
#include "shell/full_screen_dlg_helper.h"

class CAboutDlg : public CFullScreenDialog, private ITouchAreaPainter {
public:
    static constexpr UINT kLinkId = 106;

    CAboutDlg() = default;
    ~CAboutDlg() override;

    float GetBookMegabytes() const { return m_fBookMegabytes; }
    // The wait cursor shows while the dialog's update check runs.
    bool IsWaiting() const { return m_bWaiting; }
    // Where the logo is painted in a client area of this size: clear of the update link below
    // it.
    RECT LogoRect(const RECT& client) const;

protected:
    void OnInitDialog(HWND hwnd) override;
    void Layout(const RECT& client) override;
    bool OnCommand(HWND hwnd, WORD id, WORD code) override;
    bool OnOtherMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;
    // Everything is painted in WM_PAINT.
    LRESULT OnEraseBkgnd(HDC) override { return 1; }
    void OnDestroyDialog() override;

private:
    void Paint(HWND hwnd, HDC dc);
    void Paint(HDC dc, const RECT& client, UINT id) override;
    void OnUpdateCheckResult(HWND hwnd, WPARAM result);
    void ShowWait(bool on);

    CTouchArea m_link;
    CImage m_logo;
    float m_fBookMegabytes = 0.0f;
    bool m_bWaiting = false;
};
