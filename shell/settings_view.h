#pragma once

// View 4: the settings, one scrolling panel under a Back soft key that returns to the view
// shown before.

#include <memory>

#include "shell/settings_panel.h"
#include "shell/view_base.h"

class CViewSettings : public CViewBase {
public:
    CViewSettings();
    ~CViewSettings() override;

    int GetViewId() const override { return VIEW_SETTINGS; }
    void OnViewCreated() override {}

    CSettingsPanel* GetPanel() const { return m_pPanel.get(); }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewSettings"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnCreate(HWND hwnd);
    void OnSize(HWND hwnd);

    std::unique_ptr<CSettingsPanel> m_pPanel;
};
