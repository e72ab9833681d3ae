/*
 * Stands in for a control host window: at WM_CREATE it makes a CWebBrowser only when the window
 * text names the browser control, and that object's Navigate stores the address in the host and
 * has it repainted. Paint draws the address broken into lines, with a button under it, and a click
 * on the button or Enter hands the address to the shell, but only an http or https address without
 * blanks or control characters. Host and browser point at each other: the host's destructor
 * detaches the browser before dropping its own reference, so a browser a caller still holds
 * outlives the window and then fails Navigate. AtlAxGetWebBrowser finds the host object under
 * either class name and hands out an added reference.
 */
#include "controls/browser_host.h"

#include <cwctype>
#include <string>
#include <vector>

#include "controls/class_window.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"
#include "foundation/platform_utils_shell.h"
#include "platform/win/win.h"

namespace {

constexpr wchar_t kOpenButtonText[] = L"Open in browser";
constexpr COLORREF kAddressColour = RGB(40, 40, 40);
constexpr COLORREF kButtonColour = RGB(75, 111, 48);
constexpr COLORREF kDisabledButtonColour = RGB(190, 190, 190);

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only web pages go to the desktop's browser: the desktop would start a program or open a local
// file for other addresses.
bool IsWebAddress(const std::wstring& url) {
    if (!StartsWithNoCase(url, L"http://") && !StartsWithNoCase(url, L"https://")) {
        return false;
    }
    for (wchar_t c : url) {
        if (c <= L' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// The address cut into lines `width` wide wherever it reaches the edge: it has no blanks to
// wrap at.
std::vector<std::wstring> BreakAddress(HDC dc, const std::wstring& url, int width) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < url.size()) {
        int fit = 0;
        SIZE size{};
        // `fit` receives how many characters from `start` fit within `width` pixels in the
        // selected font.
        GetTextExtentExPoint(dc, url.c_str() + start, static_cast<int>(url.size() - start), width,
                             &fit, nullptr, &size);
        // When not even one character fits, because the width is narrower than a glyph, one
        // character is still taken. The loop therefore always advances and ends: with a width of 5
        // px and an 8 px 'W', fit is 0 and count is 1.
        const std::size_t count = fit > 0 ? static_cast<std::size_t>(fit) : 1;
        lines.push_back(url.substr(start, count));
        start += count;
    }
    return lines;
}

class CBrowserHost;

// Reference counted; the count starts at 1, which is the host's reference.
class CWebBrowser : public IWebBrowser2 {
public:
    explicit CWebBrowser(CBrowserHost* host) : m_pHost(host) {}

    ULONG AddRef() override { return ++m_nRefs; }
    // The local count is returned because the members are gone once the object has deleted itself.
    ULONG Release() override {
        const ULONG refs = --m_nRefs;
        if (refs == 0) {
            delete this;
        }
        return refs;
    }
    HRESULT Navigate(const wchar_t* url) override;
    // The host window is going: later calls find no page to show.
    void Detach() { m_pHost = nullptr; }

private:
    // Private, so only Release destroys the object.
    ~CWebBrowser() override = default;

    ULONG m_nRefs = 1;
    CBrowserHost* m_pHost;
};

class CBrowserHost {
public:
    explicit CBrowserHost(HWND hwnd) : m_hWnd(hwnd) {}
    // Detach comes first so that a browser still held by a caller no longer reaches this host,
    // which is being freed; then the host's own reference goes.
    ~CBrowserHost() {
        if (m_pBrowser) {
            m_pBrowser->Detach();
            m_pBrowser->Release();
        }
    }
    // A copy would release the same browser twice.
    CBrowserHost(const CBrowserHost&) = delete;
    CBrowserHost& operator=(const CBrowserHost&) = delete;

    LRESULT Process(UINT msg, WPARAM wParam, LPARAM lParam);
    CWebBrowser* Browser() const { return m_pBrowser; }

    // Only stores the address and invalidates; the drawing happens at the next WM_PAINT.
    void Show(const wchar_t* url) {
        m_url = url;
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }

private:
    void Paint(HDC dc);
    // Checked again here because Enter reaches this even when the button is drawn disabled or no
    // button is drawn; an empty address is not a web address, so it does nothing.
    void Open() const {
        if (IsWebAddress(m_url)) {
            ShellOpen(m_url.c_str());
        }
    }

    HWND m_hWnd;
    CWebBrowser* m_pBrowser = nullptr;  // the host's own reference; null for another control
    std::wstring m_url;
    // Stays empty whenever the last paint drew no button, so no click can hit it.
    RECT m_rcButton{0, 0, 0, 0};  // where the last paint put the button
};

// A null address is refused before the host is looked at, so it gives E_INVALIDARG even after
// Detach.
HRESULT CWebBrowser::Navigate(const wchar_t* url) {
    if (!url) {
        return E_INVALIDARG;
    }
    if (!m_pHost) {
        return E_FAIL;
    }
    m_pHost->Show(url);
    return S_OK;
}

void CBrowserHost::Paint(HDC dc) {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    // Reset before any early return, so a button from an earlier paint cannot be clicked once it
    // is no longer drawn.
    m_rcButton = RECT{0, 0, 0, 0};
    // A host of another control, or a browser that has been sent nowhere yet, shows a white area
    // only.
    if (!m_pBrowser || m_url.empty()) {
        return;
    }
    const int margin = ScaleX(10);
    // The margin is on both sides; a client too narrow for text gets neither the address nor the
    // button.
    const int width = client.right - 2 * margin;
    if (width <= 0) {
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, FontTable::GetInstance()->GetFont(10));
    SetTextColor(dc, kAddressColour);
    // The line step is measured with the same font the address is drawn in.
    const int lineHeight = GetLineHeight(m_hWnd, FontTable::GetInstance()->GetFont(10), 1);
    int y = ScaleY(16);
    for (const std::wstring& line : BreakAddress(dc, m_url, width)) {
        ExtTextOut(dc, margin, y, 0, nullptr, line.c_str(), static_cast<UINT>(line.size()),
                   nullptr);
        y += lineHeight;
    }

    // The button label uses a different font and is measured in it, so the button's width follows
    // the label.
    SelectObject(dc, FontTable::GetInstance()->GetFont(4));
    SIZE label{};
    GetTextExtentPoint32(dc, kOpenButtonText, static_cast<int>(wcslen(kOpenButtonText)), &label);
    y += ScaleY(12);
    // The button sits ScaleY(12) below the last address line; it is the label's width plus
    // ScaleX(24) wide and ScaleY(30) tall.
    m_rcButton = RECT{margin, y, margin + label.cx + ScaleX(24), y + ScaleY(30)};
    // A non-web address still gets a button, drawn grey; clicking it does nothing because Open
    // checks the address again.
    const bool enabled = IsWebAddress(m_url);
    FillSolidRect(dc, m_rcButton, enabled ? kButtonColour : kDisabledButtonColour);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text = m_rcButton;
    DrawText(dc, kOpenButtonText, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The original font goes back only if SelectObject returned one.
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
}

LRESULT CBrowserHost::Process(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            // The window text names the control to host; the browser is the only one there is.
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // The comparison is exact and case-sensitive, and a null window text makes no browser.
            if (create->lpszName && std::wstring(create->lpszName) == kBrowserControlName) {
                m_pBrowser = new CWebBrowser(this);
            }
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the paint fills the whole client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            Paint(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_SIZE:
            // The width decides where the address breaks, so any resize repaints the whole area.
            InvalidateRect(m_hWnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The point is in client coordinates, the same ones the button rectangle was painted
            // in.
            if (PtInRect(&m_rcButton, point)) {
                Open();
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                Open();
            }
            return 0;
        case WM_GETDLGCODE:
            // Asks a dialog to pass every key on, so Enter arrives here as WM_KEYDOWN instead of
            // being taken by the dialog.
            return DLGC_WANTMESSAGE;
        default:
            return DefWindowProc(m_hWnd, msg, wParam, lParam);
    }
}

}  // namespace

// Returns TRUE in every case: a class registered before is left as it was.
BOOL RegisterBrowserHostClasses() {
    RegisterClassWindow<CBrowserHost>(kBrowserHostClassName);
    // The framework's host of licensed controls: nothing here needs a licence.
    RegisterClassWindow<CBrowserHost>(kBrowserHostLicClassName);
    return TRUE;
}

BOOL UnregisterBrowserHostClasses() {
    // Both calls run before the results are combined, so the second class is unregistered even
    // when the first fails.
    const BOOL host = UnregisterClass(kBrowserHostClassName);
    const BOOL licensed = UnregisterClass(kBrowserHostLicClassName);
    return host && licensed;
}

// The out pointer is cleared before any lookup, so every failure after the null check leaves it
// null.
HRESULT AtlAxGetWebBrowser(HWND host, IWebBrowser2** browser) {
    if (!browser) {
        return E_INVALIDARG;
    }
    *browser = nullptr;
    // A window that is neither host class, or no window at all, gives null both times.
    CBrowserHost* state = ClassWindowObject<CBrowserHost>(host, kBrowserHostClassName);
    if (!state) {
        state = ClassWindowObject<CBrowserHost>(host, kBrowserHostLicClassName);
    }
    if (!state || !state->Browser()) {
        return E_FAIL;
    }
    // The added reference is the caller's to Release; the host keeps its own.
    state->Browser()->AddRef();
    *browser = state->Browser();
    return S_OK;
}
