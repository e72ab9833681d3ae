/*
 * Creates the reader page's two sample children: an HTML viewer filled with a fixed synopsis, and
 * a browser host pointed at a store page.
 */
#include "gallery_html.h"

#include "controls/browser_host.h"
#include "controls/html_viewer.h"
#include "platform/win/win.h"

namespace {

constexpr wchar_t kSynopsis[] =
    L"<h2>The Whale &amp; the Sea</h2>"
    L"<p>A <b>sailor</b> signs on for a voyage that is <i>not at all</i> what he was "
    L"promised &mdash; and finds himself chasing a legend across three oceans.</p>"
    L"<p>Inside:<br/>charts, logs &amp; letters<br/>and a caf&eacute; in Nantucket</p>"
    L"<ul><li>First published in 1851</li><li>Unabridged</li></ul>"
    L"<ol><li>The Carpet-Bag</li><li>The Spouter-Inn</li><li>The Counterpane</li></ol>"
    L"<h3>Reviews</h3>"
    L"<p>&ldquo;A book to get lost in.&rdquo; &copy; The Reader's Weekly</p>"
    L"<p>Scroll on: the text goes on past the window's end, and the bar at the right "
    L"follows it.</p><p>Last line.</p>";

constexpr wchar_t kStorePage[] = L"https://127.0.0.1:8443/store/books/9780000000017";

}  // namespace

HWND CreateHtmlViewerSample(HWND parent) {
    RegisterHtmlViewerClass();
    HWND viewer = CreateWindowEx(0, kHtmlViewerClassName, L"", WS_CHILD | WS_VISIBLE | 0x0200, 0, 0,
                                 0, 0, parent, nullptr, nullptr, nullptr);
    // Clears any text first, so the synopsis added next is the viewer's whole content.
    SendMessage(viewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessage(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(kSynopsis));
    // Marks the end of the source, so no more text follows for the viewer to add.
    SendMessage(viewer, DTM_ENDOFSOURCE, 0, 0);
    return viewer;
}

HWND CreateBrowserHostSample(HWND parent) {
    RegisterBrowserHostClasses();
    HWND host = CreateWindowEx(0, kBrowserHostClassName, kBrowserControlName, WS_CHILD | WS_VISIBLE,
                               0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    IWebBrowser2* browser = nullptr;
    // On failure the host is still returned, just with no page loaded; on success the returned
    // reference is released once Navigate is issued.
    if (SUCCEEDED(AtlAxGetWebBrowser(host, &browser))) {
        browser->Navigate(kStorePage);
        browser->Release();
    }
    return host;
}
