#include "controls/html_viewer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "controls/class_window.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "engine/fragment_layout.h"
#include "host/dib_surface.h"
#include "platform/base/text.h"
#include "platform/win/win.h"

namespace {

// The phone's viewer shows its text in the system's sans-serif face.
constexpr char kViewerSheet[] = "body { font-family: sans-serif }";

// Plain text as HTML: markup characters are text, and its line breaks stay.
std::string PlainTextAsHtml(std::wstring_view text) {
    std::string html;
    for (const char c : platform::WideToUtf8(text)) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '\n':
                html += "<br/>";
                break;
            case '\r':
                break;
            default:
                html += c;
        }
    }
    return html;
}

class CHtmlViewer {
public:
    explicit CHtmlViewer(HWND hwnd) : m_hWnd(hwnd) {}

    LRESULT Process(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void SetSource(std::string html);
    // More of the same text: what is shown stays where it is.
    void AppendSource(std::string_view html);
    // Lays the text out for the client width when that or the text changed, and sets the
    // scroll bar to it. Showing or hiding the bar changes the width, so this runs until the
    // width settles (the bar's WM_SIZE arrives inside SetScrollInfo and is left to this loop).
    void Refresh();
    void ScrollTo(int position);
    void OnVScroll(WORD request);
    void Paint();
    int LineStep() const { return std::max(1, m_nFontSize * 5 / 4); }

    HWND m_hWnd;
    std::string m_source;  // UTF-8 HTML
    engine::FragmentLayout m_layout;
    bool m_bLaidOut = false;  // m_layout holds m_source at m_layout.width()
    bool m_bRefreshing = false;
    int m_nPos = 0;
    int m_nFontSize = 16;
    emh::DibSurface m_surface;
    bool m_bPictureValid = false;  // m_surface shows the client area at m_nPos
};

void CHtmlViewer::SetSource(std::string html) {
    m_source = std::move(html);
    m_bLaidOut = false;
    m_nPos = 0;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CHtmlViewer::AppendSource(std::string_view html) {
    m_source.append(html);
    m_bLaidOut = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CHtmlViewer::Refresh() {
    if (m_bRefreshing) {
        return;
    }
    m_bRefreshing = true;
    // The width settles in a pass or two: a bar needed at one width is still needed at the
    // narrower one, and a text that fits without it fits the wider window too.
    for (int pass = 0; pass < 3; ++pass) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        if (client.right <= 0 || client.bottom <= 0) {
            break;
        }
        if (!m_bLaidOut || m_layout.width() != client.right) {
            engine::FragmentOptions options;
            m_nFontSize = -FontTable::HeightFor(9);
            options.fontSize = static_cast<float>(m_nFontSize);
            const int dpi = GetScreenCaps(LOGPIXELSY);
            options.dpi = dpi > 0 ? static_cast<float>(dpi) : 96.0f;
            options.padding = static_cast<float>(ScaleX(4));
            options.viewerSheet = kViewerSheet;
            m_layout.layOut(m_source, client.right, options);
            m_bLaidOut = true;
            m_bPictureValid = false;
        }
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        std::max(m_layout.height() - 1, 0),
                        static_cast<UINT>(client.bottom),
                        m_nPos,
                        0};
        SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
        m_nPos = GetScrollPos(m_hWnd, SB_VERT);
        RECT after{};
        GetClientRect(m_hWnd, &after);
        if (after.right == client.right && after.bottom == client.bottom) {
            break;
        }
    }
    m_bRefreshing = false;
    m_bPictureValid = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CHtmlViewer::ScrollTo(int position) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    const int clamped = GetScrollPos(m_hWnd, SB_VERT);
    if (clamped == m_nPos) {
        return;
    }
    m_nPos = clamped;
    m_bPictureValid = false;
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
}

void CHtmlViewer::OnVScroll(WORD request) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(m_hWnd, SB_VERT, &info);
    const int page = static_cast<int>(info.nPage);
    const int last = std::max(info.nMax - std::max(page - 1, 0), 0);
    int position = m_nPos;
    switch (request) {
        case SB_LINEUP:
            position -= LineStep();
            break;
        case SB_LINEDOWN:
            position += LineStep();
            break;
        case SB_PAGEUP:
            position -= page;
            break;
        case SB_PAGEDOWN:
            position += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = last;
            break;
        default:
            return;
    }
    ScrollTo(std::clamp(position, 0, last));
}

void CHtmlViewer::Paint() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (!m_bLaidOut || m_layout.width() != client.right) {
        Refresh();  // text added without its end: shown as far as it came
        GetClientRect(m_hWnd, &client);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (client.right > 0 && client.bottom > 0) {
        m_surface.lock();
        if (m_surface.width() != client.right || m_surface.height() != client.bottom) {
            m_bPictureValid = false;
        }
        if (!m_bPictureValid && m_surface.create(client.right, client.bottom)) {
            m_bPictureValid = m_layout.paint(m_nPos, 0, 0, client.right, client.bottom, &m_surface);
        }
        if (m_bPictureValid) {
            BitBlt(dc, 0, 0, client.right, client.bottom, m_surface.dc(), 0, 0, SRCCOPY);
        } else {
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        m_surface.unlock();
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CHtmlViewer::Process(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            // The viewer scrolls by a bar of its own, shown while the text is taller than the
            // window, whatever style it was created with.
            SetWindowLongPtr(m_hWnd, GWL_STYLE, GetWindowLongPtr(m_hWnd, GWL_STYLE) | WS_VSCROLL);
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (create->lpszName && *create->lpszName) {
                SetSource(platform::WideToUtf8(create->lpszName));
            }
            return 0;
        }
        case WM_SETTEXT: {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            SetSource(text ? platform::WideToUtf8(text) : std::string());
            Refresh();
            return TRUE;
        }
        case DTM_ADDTEXTW: {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            if (text) {
                AppendSource(wParam ? PlainTextAsHtml(text) : platform::WideToUtf8(text));
            }
            return 0;
        }
        case DTM_ENDOFSOURCE:
            Refresh();
            return 0;
        case WM_SIZE:
            Refresh();
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole client area
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProc(m_hWnd, msg, wParam, lParam);
    }
}

}  // namespace

BOOL RegisterHtmlViewerClass() {
    RegisterClassWindow<CHtmlViewer>(kHtmlViewerClassName);
    return TRUE;
}

BOOL UnregisterHtmlViewerClass() {
    return UnregisterClass(kHtmlViewerClassName);
}
