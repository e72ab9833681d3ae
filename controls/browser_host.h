#pragma once

// The control host window class "AtlAxWin90" with the one control the program hosts in it, the
// browser "Microsoft.PIEDocView" (the window text names the control, as the window
// framework's host reads it). No browser engine is embedded: the browser shows the address of
// the page it was sent to and a button that hands the address to the desktop's browser. A host
// whose text names another control shows nothing and offers no browser.
//
//   RegisterBrowserHostClasses();
//   HWND host = CreateWindowEx(0, kBrowserHostClassName, kBrowserControlName,
//                              WS_CHILD | WS_VISIBLE, ...);
//   IWebBrowser2* browser = nullptr;
//   if (SUCCEEDED(AtlAxGetWebBrowser(host, &browser))) {
//       browser->Navigate(url);
//       ...
//       browser->Release();
//   }

#include "platform/win/win_defs.h"

inline constexpr wchar_t kBrowserHostClassName[] = L"AtlAxWin90";
// Registered and unregistered with the host as the framework does; nothing creates it.
inline constexpr wchar_t kBrowserHostLicClassName[] = L"AtlAxWinLic90";
inline constexpr wchar_t kBrowserControlName[] = L"Microsoft.PIEDocView";

// The hosted browser. It is counted: the host holds one reference while its window lives, and
// every AtlAxGetWebBrowser adds one for its caller. Once the host window is gone the browser
// navigates nowhere (E_FAIL).
class IWebBrowser2 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Shows `url` as the page: S_OK; E_INVALIDARG for a null address, E_FAIL once the host
    // window is gone.
    virtual HRESULT Navigate(const wchar_t* url) = 0;

protected:
    virtual ~IWebBrowser2() = default;
};

// Registers both host classes (program start; the web view again, harmlessly); TRUE when they
// are registered afterwards.
BOOL RegisterBrowserHostClasses();
BOOL UnregisterBrowserHostClasses();

// The browser a host window shows, with a reference for the caller; E_FAIL for a host of
// another control or a window that is no host, E_INVALIDARG for a null `browser`.
HRESULT AtlAxGetWebBrowser(HWND host, IWebBrowser2** browser);
