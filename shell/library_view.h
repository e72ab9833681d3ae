#pragma once

// View 2, the first view after the splash: the user's books in an owner-drawn list, newest
// first or by author or by title, each row with its cover, title, author, kind and download
// state. A tap on a row's download button downloads the book, on its text opens it in the
// reader, on its chevron shows its details. While nobody is signed in the list ends with a
// placeholder row and the welcome dialog comes up. The soft key synchronises the library.

#include <memory>
#include <string>
#include <vector>

#include "controls/list_item.h"
#include "controls/segment_selector.h"
#include "shell/book_list_ctrl.h"
#include "shell/library_item.h"
#include "shell/view_base.h"
#include "store/product.h"

struct NMITEMACTIVATE;

class CViewMyLibrary : public CViewBase, public IListItemPainter {
public:
    static constexpr UINT IDC_BOOK_LIST = 9000;

    CViewMyLibrary();
    ~CViewMyLibrary() override;

    int GetViewId() const override { return VIEW_LIBRARY; }
    void OnViewCreated() override { FillList(); }

    // Rebuilds the rows from the store, selects the row last activated and lays out again.
    void FillList();
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override;

    const std::vector<std::unique_ptr<LibraryItem>>& Items() const { return m_items; }
    HWND GetListWindow() const { return m_list.m_hWnd; }
    CSegmentSelector& SortSelector() { return m_sortSelector; }
    int ItemHeight() const { return m_nItemHeight; }
    // Where the last drawn row showed its download button and its chevron, relative to the
    // row's top.
    const RECT& DownloadButtonRect() const { return m_downloadRect; }
    const RECT& ChevronRect() const { return m_chevronRect; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewMyLibrary"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    LRESULT OnCreate(HWND hwnd);
    void Layout();
    void ClearItems();
    void BuildItems(ProductVector& products);
    void AppendPlaceholderRow();
    void SetColumnWidth(int availableHeight);
    void DrawPlaceholderRow(HDC dc, const RECT& item, int index, LibraryItem& row);
    void DrawBookRow(HDC dc, const RECT& item, int index, LibraryItem& row);
    void OnItemActivate(const NMITEMACTIVATE& activation);
    void DownloadRow(int index, LibraryItem& row);
    void OpenRow(const LibraryItem& row);
    void OnDownloadStatus(WPARAM wParam, LPARAM lParam);
    void OnSyncStatus(WPARAM wParam);
    void ShowWelcome();
    void OnSortChanged(WPARAM segment);
    void RedrawRow(int index);

    CBookListCtrl m_list;
    int m_nItemHeight = 30;
    std::vector<std::unique_ptr<LibraryItem>> m_items;
    RECT m_downloadRect{0, 0, 0, 0};
    RECT m_chevronRect{0, 0, 0, 0};
    CSegmentSelector m_sortSelector;
    // The row state texts, loaded once: rows are painted on every scroll step.
    std::wstring m_downloadingText;
    std::wstring m_missingText;
    bool m_bWelcomePosted = false;
    bool m_bWelcomeShowing = false;
};
