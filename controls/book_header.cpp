/*
 * Shows one book's cover, its text fields and its download state in a single window that paints
 * from its own off-screen buffer. SetProduct and RefreshState look the product up by EAN, and
 * UpdateState picks the state and icon through the IBookFileStates in use, which is a test object
 * when one is set and otherwise the session server. The cover is asked for from the cover manager
 * while painting and again on WM_IMAGE_READY, until a loaded cover is held. Render draws
 * everything into m_buffer, and ProcessWindowMessage hands painting to the buffered-paint helper
 * before it handles image and tap messages.
 */
#include "controls/book_header.h"

#include "controls/buffered_paint.h"
#include "controls/cover_image_manager.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "controls/tap_command.h"
#include "foundation/conversions.h"
#include "foundation/platform_utils_text.h"
#include "server/tq_server.h"
#include "store/product.h"

namespace {

constexpr UINT kIconOnDevice = 3031;
constexpr UINT kIconDownload = 3018;
constexpr UINT kByText = 2025;

// Default source of file states, which forwards each question to the TQServer singleton.
class SessionServerStates : public IBookFileStates {
public:
    bool IsDownloadingOrQueued(const std::string& ean) override {
        return TQServer::GetInstance()->IsDownloadingOrQueued(ean);
    }
    bool IsBookFilePresent(const Product* product) override {
        return TQServer::GetInstance()->IsBookFilePresent(product);
    }
};

IBookFileStates* g_states = nullptr;

// The session object is a function-local static, made on first use; a pointer set through
// SetBookFileStates takes precedence until it is set back to null.
IBookFileStates& States() {
    static SessionServerStates session;
    return g_states ? *g_states : session;
}

}  // namespace

CBookHeader::CBookHeader() = default;

CBookHeader::~CBookHeader() {
    DestroyWindow();
}

void CBookHeader::SetBookFileStates(IBookFileStates* states) {
    g_states = states;
}

UINT CBookHeader::StateTextId(DownloadState state) {
    switch (state) {
        case STATE_DOWNLOADING:
            return 2085;
        case STATE_MISSING:
            return 2105;
        case STATE_ON_DEVICE:
        // Any value outside the enum shows the same text as on-device.
        default:
            return 2106;
    }
}

void CBookHeader::SetProduct(const std::string& ean) {
    const std::unique_ptr<Product> product = Product::findByEan(ean);
    if (!product) {
        return;
    }
    // Each field below is overwritten only when the product has a value, so an empty field keeps
    // the previous book's text.
    if (const ProductImage* thumb = product->thumbImage(); thumb && !thumb->url().empty()) {
        m_coverUrl = AnsiToWide(thumb->url()).str();
    }
    if (!product->titles().empty()) {
        m_title = AnsiToWideEscaped(product->titles().front());
    }
    if (!product->contributors().empty() && product->contributors().front()) {
        m_author = std::wstring(CResString(kByText)) +
                   AnsiToWideEscaped(product->contributors().front()->displayName());
    }
    if (!product->publisher().empty()) {
        m_publisher = AnsiToWideEscaped(product->publisher());
    }
    // The old cover is dropped and the flag cleared, so the next paint or image-ready asks the
    // manager for this book's cover.
    m_cover.reset();
    m_bCoverLoaded = false;
    UpdateState(*product);
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void CBookHeader::RefreshState(const std::string& ean) {
    const std::unique_ptr<Product> product = Product::findByEan(ean);
    if (!product) {
        return;
    }
    // Only the state changes here; the texts and the cover are kept.
    UpdateState(*product);
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void CBookHeader::UpdateState(const Product& product) {
    // Downloads are queued and files named by the book's file EAN, which for a sample is not
    // the product's own.
    if (States().IsDownloadingOrQueued(TQServer::GetBookEan(&product))) {
        m_state = STATE_DOWNLOADING;
        m_nStateIcon = kIconDownload;
    } else if (States().IsBookFilePresent(&product)) {
        m_state = STATE_ON_DEVICE;
        m_nStateIcon = kIconOnDevice;
    } else {
        m_state = STATE_MISSING;
        m_nStateIcon = kIconDownload;
    }
    // The icon image is reloaded on every update, even when the icon id did not change.
    m_stateIcon.LoadFromResource(m_nStateIcon, L"PNG", g_hGraphicsModule);
}

void CBookHeader::AskForCover() {
    // The current pointer is passed in, and GetCover may put back a different one. In that case
    // reset makes the header own the new buffer and deletes the old one.
    CBitmapBuffer* cover = m_cover.get();
    m_bCoverLoaded = CoverImageManager::GetInstance()->GetCover(m_coverUrl.c_str(), m_hWnd, 0,
                                                                COVER_HEADER, &cover);
    if (cover != m_cover.get()) {
        m_cover.reset(cover);
    }
}

void CBookHeader::OnImageReady() {
    // A loaded cover that is already held means there is nothing more to ask for.
    if (m_cover && m_bCoverLoaded) {
        return;
    }
    AskForCover();
    if (m_bCoverLoaded && m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void CBookHeader::DrawField(HDC dc, const std::wstring& text, int font, COLORREF colour,
                            RECT& rect) {
    SelectObject(dc, FontTable::GetInstance()->GetFont(font));
    SetTextColor(dc, colour);
    RECT area = rect;
    // DrawText returns the height it drew, so the next field starts below this one. area is a
    // copy, so the rectangle DrawText gets does not change rect's other edges.
    rect.top += DrawText(dc, text.c_str(), -1, &area, DT_WORDBREAK);
}

bool CBookHeader::Render() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    // When the client size is unchanged, Create keeps the buffer, and the white fill below clears
    // the previous frame.
    if (!m_buffer.Create(w, h, nullptr)) {
        return false;
    }
    HDC dc = m_buffer.m_hDC;
    FillSolidRect(dc, client, RGB(255, 255, 255));
    if (!m_cover || !m_bCoverLoaded) {
        AskForCover();
    }
    // Text starts a scaled 10 pixels down. When a cover exists, it moves to a scaled 5 pixels
    // right of the cover's edge.
    RECT text{0, ScaleY(10), w, h};
    if (m_cover) {
        m_cover->Draw(dc, 0, 0);
        text.left = ScaleX(5) + m_cover->GetWidth();
    }
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, OPAQUE);
    DrawField(dc, m_title, 2, RGB(0, 0, 0), text);
    DrawField(dc, m_author, 8, RGB(140, 140, 140), text);
    DrawField(dc, m_publisher, 8, RGB(180, 180, 180), text);

    const int iw = m_stateIcon.GetWidth(), ih = m_stateIcon.GetHeight();
    // The icon sits a scaled 5 pixels above the bottom edge; for example, h = 200, ih = 40 and
    // ScaleY(5) = 5 give top 155 and bottom 195. The rectangle is saved so that GetStateRect can
    // report it.
    m_stateRect = RECT{text.left, h - ih - ScaleY(5), text.left + iw, h - ScaleY(5)};
    m_stateIcon.DrawAt(dc, m_stateRect.left, m_stateRect.top);
    SelectObject(dc, FontTable::GetInstance()->GetFont(7));
    SetTextColor(dc, RGB(232, 232, 232));
    SetBkMode(dc, TRANSPARENT);
    CResString state(StateTextId(m_state));
    RECT stateText = m_stateRect;
    // The state text is centred on the icon with a transparent background, so the picture shows
    // through behind it.
    DrawText(dc, state, -1, &stateText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return true;
}

bool CBookHeader::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result) {
    // Paint-related messages are handled first, with Render drawing into m_buffer. Everything else
    // falls through to the switch below.
    if (HandleBufferedPaintMessage(hwnd, msg, m_buffer, result, [this] { return Render(); })) {
        return true;
    }
    // Each message handled below answers 0.
    result = 0;
    switch (msg) {
        case WM_IMAGE_READY:
            OnImageReady();
            return true;
        case WM_LBUTTONDOWN:
            SendTapCommand(hwnd);  // last: the view's handler may switch views
            return true;
        default:
            return false;
    }
}
