#pragma once

// View 6: the whole synopsis of the selected book, formatted, in the HTML text viewer.

#include "shell/view_base.h"

class CViewSynopsis : public CViewBase {
public:
    CViewSynopsis() = default;
    ~CViewSynopsis() override;

    int GetViewId() const override { return VIEW_SYNOPSIS; }
    void OnViewCreated() override {}

    HWND GetViewer() const { return m_hWndViewer; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewSynopsis"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnCreate(HWND hwnd);

    HWND m_hWndViewer = nullptr;
};
