/*
 * Implements the option picker. AddOption and SetSelection fill and preset the rows before the
 * dialog runs. OnInitDialog then creates one button window per row, Layout stacks them and sets
 * the scroll range, and OnCommand ends the dialog. A tap on a row selects it and sets
 * m_bChoiceMade. Done, OK and Back end the picker with the selection left as it was.
 */
#include "shell/option_picker_dlg.h"

#include "controls/drawing.h"
#include "controls/frame_cache.h"
#include "controls/scaling.h"
#include "platform/win/win.h"
#include "shell/resource_ids.h"

COptionPickerDlg::COptionPickerDlg() {
    m_helper.SetBackground(kPanelBackground);
}

COptionPickerDlg::~COptionPickerDlg() = default;

void COptionPickerDlg::AddOption(const std::wstring& text) {
    auto row = std::make_unique<COptionButton>();
    row->SetOptionText(text);
    m_rows.push_back(std::move(row));
}

const COptionButton* COptionPickerDlg::GetRow(int index) const {
    return index >= 0 && index < GetOptionCount() ? m_rows[static_cast<size_t>(index)].get()
                                                  : nullptr;
}

void COptionPickerDlg::SetSelection(int index) {
    // Cancel and stray commands arrive here as negative or large indexes.
    if (index < 0 || index >= GetOptionCount()) {
        return;
    }
    // The old mark is cleared only when the old index is still a row, which it is not before any
    // row exists.
    if (m_nSelected >= 0 && m_nSelected < GetOptionCount()) {
        m_rows[static_cast<size_t>(m_nSelected)]->SetChecked(false);
    }
    m_nSelected = index;
    m_rows[static_cast<size_t>(index)]->SetChecked(true);
}

void COptionPickerDlg::OnInitDialog(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_OPTIONS, SHCMBF_HIDESIPBUTTON);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        COptionButton& row = *m_rows[i];
        row.SetTextFormat(DT_VCENTER);
        row.SetFrameStyle(0);
        // Control ids are kFirstOptionId plus the row index, so OnCommand can recover the row: id
        // 9002 is row 2.
        row.Create(hwnd, RECT{0, 0, 0, 0}, row.GetOptionText().c_str(), WS_CHILD | WS_VISIBLE, 0,
                   kFirstOptionId + static_cast<UINT>(i));
    }
    // In this order, so that a single row ends with the rounded bottom.
    if (!m_rows.empty()) {
        m_rows.front()->SetFrameStyle(FRAME_TOP);
        m_rows.back()->SetFrameStyle(FRAME_BOTTOM);
    }
}

void COptionPickerDlg::Layout(const RECT& client) {
    ReleaseButtonCaches();
    const int x = ScaleX(2);
    int y = ScaleY(2);
    for (const auto& row : m_rows) {
        if (!row->hwnd()) {
            continue;
        }
        // Each row is 30 scaled pixels tall and 2 in from each side.
        SetWindowPos(*row, nullptr, x, y, client.right - ScaleX(4), ScaleY(30), SWP_NOZORDER);
        // Rows overlap by a pixel so that neighbouring frames share one line.
        y += ScaleY(29);
    }
    // The range covers the last row plus a margin. Three rows at scale 1 end with y = 2 + 3 × 29 =
    // 89, so the range is 94.
    m_scroller.SetRange(m_hWnd, y + ScaleY(5), client.bottom);
}

bool COptionPickerDlg::OnCommand(HWND, WORD id, WORD) {
    if (id == IDM_OPTIONS_DONE || id == IDOK) {
        EndDialog(id);
        return true;
    }
    // Subtracting as ints makes ids below 9000 negative, so they select nothing.
    const int index = static_cast<int>(id) - static_cast<int>(kFirstOptionId);
    if (index >= 0 && index < GetOptionCount()) {
        SetSelection(index);
        m_bChoiceMade = true;
    }
    // Every command ends the dialog with Done, so a tap on a row also closes the picker.
    EndDialog(IDM_OPTIONS_DONE);
    return true;
}

// Back acts as Done: the selection is kept.
WORD COptionPickerDlg::BackCommand() const {
    return IDM_OPTIONS_DONE;
}

void COptionPickerDlg::OnDestroyDialog() {
    for (auto& row : m_rows) {
        row->DestroyWindow();
    }
}
