#pragma once

// View 7: the store's web page in the hosted browser control, with a soft key that opens the
// same page in the desktop's browser.

#include "shell/view_base.h"

class IWebBrowser2;

class CViewWeb : public CViewBase {
public:
    CViewWeb();
    ~CViewWeb() override;

    int GetViewId() const override { return VIEW_WEB; }
    void OnViewCreated() override {}

    HWND GetHostWindow() const { return m_hWndHost; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewWeb"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnCreate(HWND hwnd);

    HWND m_hWndHost = nullptr;
    IWebBrowser2* m_pBrowser = nullptr;
};
