#pragma once

// View 1: nothing but a white page with an empty soft-key bar.

#include "shell/view_base.h"

class CViewBlank : public CViewBase {
public:
    // A view whose screen is not there yet shows as blank under its own id.
    explicit CViewBlank(int viewId = VIEW_BLANK) : m_nViewId(viewId) {}
    int GetViewId() const override { return m_nViewId; }
    void OnViewCreated() override {}

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewBlank"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    int m_nViewId;
};
