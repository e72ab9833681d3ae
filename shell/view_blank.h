#pragma once

// View 1: nothing but a white page with an empty soft-key bar.

#include "shell/view_base.h"

class CViewBlank : public CViewBase {
public:
    int GetViewId() const override { return VIEW_BLANK; }
    void OnViewCreated() override {}

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewBlank"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
};
