#pragma once

// The scrolling column of the settings view: the account item, the reading settings as option
// pickers and check toggles, and the About item. Values are read from ReaderSettings when the
// panel is made and written back the moment the user chooses, so the panel holds none.
// Eight items are made and filled like the rest but kept hidden: the design has them, the
// reader does not act on them yet.

#include <memory>
#include <vector>

#include "controls/image_button.h"
#include "platform/win/window_impl.h"
#include "shell/pan_scroller.h"

class CSettingsPanel : public platform::WindowImpl {
public:
    static constexpr int kItemCount = 15;

    CSettingsPanel() = default;
    ~CSettingsPanel() override;

    // The item of control id `id` (9001 to 9015), or null.
    CImageButton* GetItem(UINT id) const;
    const CPanScroller& Scroller() const { return m_scroller; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQSettingsPanel"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    LRESULT OnCreate(HWND hwnd);
    void Layout();
    LRESULT OnEraseBkgnd(HDC dc);
    void OnToggle(UINT id);
    void OnPicker(UINT id);
    void OnAccount();
    void OnAbout();
    void ShowPickerValue(UINT id);

    CPanScroller m_scroller;
    std::vector<std::unique_ptr<CImageButton>> m_items;
};
