#pragma once

// View 5: one book of the library (AppState::selectedEan) in a column that pans: the book's
// header (a tap downloads the book or opens it), the start of its synopsis as plain text (a
// tap shows the whole synopsis), and, for a store book whose file is on the phone, a button
// that deletes the file.

#include "controls/book_header.h"
#include "controls/button_kinds.h"
#include "controls/labels.h"
#include "shell/pan_scroller.h"
#include "shell/view_base.h"

class Product;

class CViewBookDetails : public CViewBase {
public:
    static constexpr UINT IDC_DETAILS_MORE = 9001;
    static constexpr UINT IDC_DETAILS_DELETE = 9009;
    static constexpr UINT IDC_DETAILS_DOWNLOAD_READ = 9010;

    CViewBookDetails();
    ~CViewBookDetails() override;

    int GetViewId() const override { return VIEW_BOOK_DETAILS; }
    void OnViewCreated() override {}

    CBookHeader& Header() { return m_header; }
    CIconButton& SynopsisButton() { return m_synopsisButton; }
    CIconButton& DeleteButton() { return m_deleteButton; }
    bool ShowsSynopsis() const { return m_bShowSynopsis; }
    bool ShowsDeleteSection() const { return m_bShowDelete; }
    const CPanScroller& Scroller() const { return m_scroller; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewBookDetails"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnCreate(HWND hwnd);
    void Layout();
    // Shows the delete section only for a store book whose file is on the phone.
    void ShowDeleteSection(const Product& product);
    void OnDownloadStatus(WPARAM wParam, LPARAM lParam);
    void OnDelete();
    void OnDownloadOrRead();
    // False for a command that is not the view's own.
    bool OnCommand(HWND hwnd, UINT id);
    int SynopsisButtonHeight() const;

    CPanScroller m_scroller;
    CBookHeader m_header;
    CLabel m_synopsisHeading;
    CIconButton m_synopsisButton;
    CLabel m_deleteHeading;
    CIconButton m_deleteButton;
    bool m_bShowSynopsis = true;
    bool m_bShowDelete = true;
};
