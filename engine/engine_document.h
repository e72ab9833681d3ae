#pragma once

// Documents, renderers and the client interfaces through which the engine talks back to its
// embedder. Every call is synchronous; callbacks come from inside the call that causes them.

#include <cstddef>

#include "engine/engine_location.h"
#include "engine/engine_stream.h"
#include "engine/engine_string.h"
#include "engine/engine_surface.h"

namespace dpdoc {
enum LoadState { LS_INITIAL = 0, LS_INCOMPLETE = 1, LS_COMPLETE = 2, LS_ERROR = 3 };
// Kinds of work the engine asks permission for (mayContinueProcessing).
enum ProcessingKind { PK_LOAD = 1, PK_LAYOUT = 2 };
// What hitTest found under a point.
enum HitKind { HK_NONE = 0, HK_TEXT = 1, HK_IMAGE = 2 };
}  // namespace dpdoc

class EngineDocumentClient {
public:
    virtual ~EngineDocumentClient() = default;
    virtual void* findInterface(const char* name) = 0;
    virtual int getInterfaceVersion() = 0;
    // A stream for the document or a resource outside the container (the user style sheet
    // "res:///userStyle.css"); null when there is none.
    virtual EngineStream* getResourceStream(const EngineString& url, unsigned capabilities) = 0;
    virtual bool mayContinueProcessing(int kind) = 0;
    virtual void reportLoadState(int state) = 0;
    virtual void reportDocumentError(const EngineString& message) = 0;
    virtual void reportErrorListChange() = 0;
    virtual void reportDocumentProcessed() {}
};

class EngineRendererClient {
public:
    virtual ~EngineRendererClient() = default;
    virtual void* findInterface(const char* name) = 0;
    virtual int getInterfaceVersion() = 0;
    // Device units per inch; CSS units resolve against it (96 makes a CSS px one pixel).
    virtual double getScreenResolution() = 0;
    virtual void reportDocumentSizeChange() {}
    virtual void reportHighlightChange(int highlightKind) { (void)highlightKind; }
    virtual void reportSelectionChange() {}
    // The current screen changed.
    virtual void reportNavigation() {}
    virtual void reportExternalLink(const EngineString& url) { (void)url; }
    virtual void reportRepaintNeeded(double xMin, double yMin, double xMax, double yMax) {
        (void)xMin;
        (void)yMin;
        (void)xMax;
        (void)yMax;
    }
    // Painting failed (surface refused, out of memory); the surface may be incomplete.
    virtual void reportRenderError(const EngineString& message) = 0;
    // The number of screens of the current layout is known (after each layout), from inside
    // the call that learnt it.
    virtual void reportPageCountChange() {}
    // True lets a layout go on behind the calls that follow: the renderer lays out the item on
    // show, answers with its screens and lays out the others on its threads meanwhile. Until
    // every item's screens are known, the page count is 0 and no location has a page.
    virtual bool allowsBackgroundLayout() { return false; }
    // A layout thread takes an item of the background layout (to lay it out or read it from
    // the layout cache); called from that thread before it begins.
    virtual void reportBackgroundLayout(int item) { (void)item; }
    // Every item of a layout that went on in the background is laid out; called from a layout
    // thread. The page count is there for the next call into the renderer.
    virtual void reportLayoutDone() {}
};

class EngineRenderer {
public:
    // 0: screens (paginated). Other modes are accepted and treated as 0.
    virtual void setMode(int mode) = 0;
    // The root font size (1em) in surface pixels.
    virtual void setFontSize(double pixels) = 0;
    virtual void setPrintFlag(bool print) = 0;
    // Extra space kept free around the page content, in surface pixels.
    virtual void setMargins(double top, double right, double bottom, double left) = 0;
    virtual void setBaseMatrix(const EngineMatrix& matrix) = 0;
    virtual void setNavigationMatrix(const EngineMatrix& matrix, int flags) = 0;
    virtual EngineMatrix getNavigationMatrix() = 0;
    virtual void setViewport(double width, double height, bool reflow) = 0;
    // True when the current screen changed (false at the end or the beginning).
    virtual bool nextScreen() = 0;
    virtual bool previousScreen() = 0;
    virtual EngineLocation* getCurrentLocation() = 0;
    virtual bool navigateToLocation(EngineLocation* location) = 0;
    // Links with a box on the current screen.
    virtual int getLinkCount() = 0;
    // Begin and end of the link's text and its target (null for a link out of the book).
    virtual bool getLinkInfo(int index, EngineLocation** begin, EngineLocation** end,
                             EngineLocation** target) = 0;
    virtual EngineRange* createRange(EngineLocation* begin, EngineLocation* end) = 0;
    // A dpdoc::HitKind; `location` (when not null) receives the location under the point.
    virtual int hitTest(double x, double y, unsigned flags, EngineLocation** location) = 0;
    // Paints the current screen into every pixel of the rectangle of the surface.
    virtual void paint(int xMin, int yMin, int xMax, int yMax, EngineSurface* surface) = 0;
    virtual void release() = 0;

protected:
    virtual ~EngineRenderer() = default;
};

class EngineDocument {
public:
    // Loads the document synchronously, reporting load states to the client.
    virtual void setURL(const EngineString& url) = 0;
    virtual EngineRenderer* createRenderer(EngineRendererClient* client) = 0;
    virtual EngineErrorList* getErrorList() = 0;
    virtual EngineLocation* getLocationFromBookmark(const EngineString& bookmark) = 0;
    // The beginning of the screen at that 0-based position; null past the end.
    virtual EngineLocation* getLocationFromPagePosition(double position) = 0;
    // Screens of the current layout of the document's renderer.
    virtual double getPageCount() = 0;
    virtual void release() = 0;

protected:
    virtual ~EngineDocument() = default;
};
