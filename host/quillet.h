#pragma once

// The one object through which the reader uses the document engine: it starts the engine once
// per process, opens a book file and drives the document's renderer (viewport, font size,
// screens, pages, bookmarks, links, painting). It owns the current emh::Host.
//
// openFile runs on the reader's load thread; everything else on the user-interface thread once
// the book is open. Without an open book (or after an opening that failed) every operation
// does nothing and answers 0, false or the empty text.

#include <string>

#include "engine/engine_string.h"
#include "platform/gdi/gdi_types.h"

namespace emh {

class DibSurface;
class Host;

class Quillet {
public:
    Quillet();
    ~Quillet();
    Quillet(const Quillet&) = delete;
    Quillet& operator=(const Quillet&) = delete;

    // Starts the engine's platform, version information and providers (once per process).
    static void initEngine();
    static bool engineStarted();

    // Opens the book at `path`; true when it loaded and has a renderer.
    bool openFile(const char* path);
    void close();

    void setViewport(int width, int height);
    // True when the screen changed (false at the end or the beginning).
    bool nextScreen();
    bool previousScreen();
    // 1-based number of the current screen; 0 without an open book, and while the book is
    // laid out behind its first screen (until the window of applyUserStyleSheet receives
    // WM_LAYOUT_DONE).
    int getCurrentPage();
    // Goes to the screen at that 0-based position; nothing past the end.
    void goToPage(int position);
    // 0 without an open book and while it is laid out behind its first screen.
    int getPageCount();
    // The FontSize setting's index (0..5); any other index gives the size of index 1.
    void setFontSizeIndex(int index);
    static double fontSizeForIndex(int index);
    // Follows the link under the point of the surface; true when one was followed.
    bool followLinkAt(int x, int y);
    // An empty or unknown text leaves the screen where it is.
    void goToBookmark(const char* bookmark);
    std::string getBookmark();
    // The caller holds the surface's lock.
    void paint(DibSurface& surface);
    // Regenerates the user style sheet and points the host's "res:///" folder at it, or clears
    // the folder when the settings need no sheet. `window` receives WM_RENDER_ERROR.
    void applyUserStyleSheet(HWND window);

    Host* host() const { return host_; }
    const EngineString& fileUrl() const { return fileUrl_; }

private:
    bool hasRenderer() const;

    Host* host_ = nullptr;
    double defaultFontSize_ = 19.0;
    EngineString fileUrl_;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
};

}  // namespace emh
