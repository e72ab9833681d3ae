#pragma once

// The top of the book details view: the cover at the left, and beside it the title, the
// author line, the publisher line and the download state (a picture with a text on it). A
// tap anywhere reports WM_COMMAND with the header's id at once (download or read).
//
// While the cover is a placeholder, every paint and every WM_IMAGE_READY asks the cover
// manager again; once a real cover was drawn neither asks any more.

#include <memory>
#include <string>

#include "controls/bitmap_buffer.h"
#include "controls/image.h"
#include "platform/win/window_impl.h"

class Product;

// What the header asks about a book's file: the session server in the program.
class IBookFileStates {
public:
    virtual ~IBookFileStates() = default;
    // `ean` names the book file (TQServer::GetBookEan).
    virtual bool IsDownloadingOrQueued(const std::string& ean) = 0;
    virtual bool IsBookFilePresent(const Product* product) = 0;
};

class CBookHeader : public platform::WindowImpl {
public:
    enum DownloadState { STATE_ON_DEVICE = 0, STATE_DOWNLOADING = 1, STATE_MISSING = 2 };

    CBookHeader();
    ~CBookHeader() override;

    // Where the header asks for book file states (the session server unless set; not owned).
    static void SetBookFileStates(IBookFileStates* states);

    // Shows the product of `ean`: cover URL, title, "by" and the first author, publisher (a
    // field the product lacks keeps its text), and its state; the cover is asked for anew.
    // An EAN without a product changes nothing.
    void SetProduct(const std::string& ean);
    // Takes the download state of the product of `ean` again and repaints.
    void RefreshState(const std::string& ean);
    void UpdateState(const Product& product);
    void OnImageReady();

    DownloadState GetState() const { return m_state; }
    UINT GetStateIcon() const { return m_nStateIcon; }
    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetAuthor() const { return m_author; }
    const std::wstring& GetPublisher() const { return m_publisher; }
    const std::wstring& GetCoverUrl() const { return m_coverUrl; }
    bool IsCoverLoaded() const { return m_bCoverLoaded; }
    const RECT& GetStateRect() const { return m_stateRect; }
    // The string shown for a state.
    static UINT StateTextId(DownloadState state);

protected:
    LPCWSTR WindowClassName() const override { return L"TQBookHeader"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    bool Render();
    void AskForCover();
    // Draws `text` in `font` and `colour` word-wrapped into `rect`; moves its top below it.
    static void DrawField(HDC dc, const std::wstring& text, int font, COLORREF colour, RECT& rect);

    std::unique_ptr<CBitmapBuffer> m_cover;
    std::wstring m_coverUrl;
    bool m_bCoverLoaded = false;
    std::wstring m_title;
    std::wstring m_author;
    std::wstring m_publisher;
    DownloadState m_state = STATE_MISSING;
    UINT m_nStateIcon = 0;
    RECT m_stateRect{0, 0, 0, 0};
    CImage m_stateIcon;
    CBitmapBuffer m_buffer;
};
