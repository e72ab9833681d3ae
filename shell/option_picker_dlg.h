#pragma once

// The list of choices of one setting: a column of option rows, the current one marked. A tap
// on a row chooses it and closes the picker; Done, Back and closing leave the selection as it
// was. The caller reads the selection afterwards, whichever way the picker closed.

#include <memory>
#include <string>
#include <vector>

#include "controls/button_kinds.h"
#include "shell/full_screen_dlg_helper.h"

class COptionPickerDlg : public CFullScreenDialog {
public:
    // Row n has the control id kFirstOptionId + n.
    static constexpr UINT kFirstOptionId = 9000;

    COptionPickerDlg();
    ~COptionPickerDlg() override;

    // Appends a row; before the dialog runs.
    void AddOption(const std::wstring& text);
    // Marks row `index`; an index that names no row is ignored. Also before the dialog runs.
    void SetSelection(int index);
    int GetSelection() const { return m_nSelected; }
    // True once a row was tapped: the selection is then the user's choice, not only the
    // preset (a preset outside the rows leaves the selection at 0).
    bool ChoiceMade() const { return m_bChoiceMade; }
    int GetOptionCount() const { return static_cast<int>(m_rows.size()); }
    const COptionButton* GetRow(int index) const;

protected:
    void OnInitDialog(HWND hwnd) override;
    void Layout(const RECT& client) override;
    bool OnCommand(HWND hwnd, WORD id, WORD code) override;
    WORD BackCommand() const override;
    void OnDestroyDialog() override;
    CPanScroller* Scroller() override { return &m_scroller; }

private:
    CPanScroller m_scroller;
    std::vector<std::unique_ptr<COptionButton>> m_rows;
    int m_nSelected = 0;
    bool m_bChoiceMade = false;
};
