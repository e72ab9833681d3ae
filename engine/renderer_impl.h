#pragma once

// The renderer: lays out the whole book for its viewport and font size, keeps the current
// screen, answers page, link and hit questions and paints the current screen. The item on show
// is laid out first, on the calling thread; the others on the layout pool's threads beside it,
// behind the calls that follow when the client lets the layout go on in the background.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/document_core.h"
#include "engine/engine_document.h"
#include "engine/flow_map.h"
#include "engine/item_layout.h"
#include "engine/layout_builder.h"
#include "engine/line_breaker.h"
#include "engine/location_impl.h"
#include "engine/paint_fonts.h"
#include "engine/pictures_ahead.h"
#include "engine/position.h"
#include "engine/svg_markup.h"
#include "engine/text_context.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoFont PangoFont;

namespace engine {

class ImageCache;
class LayoutSpill;

class RendererImpl : public EngineRenderer {
public:
    RendererImpl(std::shared_ptr<DocumentCore> core, EngineRendererClient* client);

    void setMode(int mode) override { mode_ = mode; }
    void setFontSize(double pixels) override;
    void setPrintFlag(bool print) override { print_ = print; }
    void setMargins(double top, double right, double bottom, double left) override;
    void setBaseMatrix(const EngineMatrix& matrix) override { base_ = matrix; }
    void setNavigationMatrix(const EngineMatrix& matrix, int flags) override;
    EngineMatrix getNavigationMatrix() override { return navigation_; }
    void setViewport(double width, double height, bool reflow) override;
    bool nextScreen() override;
    bool previousScreen() override;
    EngineLocation* getCurrentLocation() override;
    bool navigateToLocation(EngineLocation* location) override;
    int getLinkCount() override;
    bool getLinkInfo(int index, EngineLocation** begin, EngineLocation** end,
                     EngineLocation** target) override;
    EngineRange* createRange(EngineLocation* begin, EngineLocation* end) override;
    int hitTest(double x, double y, unsigned flags, EngineLocation** location) override;
    void paint(int xMin, int yMin, int xMax, int yMax, EngineSurface* surface) override;
    void release() override;

    // For the document and its locations. 0 (no location for a page) while the items not on
    // show are still being laid out.
    double pageCount();
    double pagePositionOf(const Position& position);
    EngineLocation* locationForPage(double page);

private:
    ~RendererImpl() override;

    // Where the characters of a block's lines lie, rebuilt for taps and ranges.
    struct ShapedBlock {
        std::vector<BrokenLine> lines;
        std::vector<std::vector<CharBox>> carets;
    };
    struct Current {
        std::uint32_t item = 0;
        std::uint32_t screen = 0;
    };

    void invalidateLayout();
    // An item's layout, read from the cache when first needed.
    const ItemLayout& layout(std::uint32_t item);
    // False when nothing can be laid out (no viewport yet). Its steps (renderer_layout.cpp)
    // share one LayoutPass. True once the item on show is laid out; the others may still be
    // under way on the pool's threads (`pass_`).
    bool ensureLayout();
    struct LayoutPass;
    // The layout's parameters but the content box, which each item's @page rules place.
    void placeContent(LayoutPass& pass);
    // The layout cache's keys: every item's and the screen counts'.
    void keyLayouts(LayoutPass& pass);
    // The screen counts of a book laid out before, when the cache has them.
    void readScreenCounts(LayoutPass& pass);
    // The order the items are laid out in.
    void orderItems(LayoutPass& pass);
    void readCachedLayouts(LayoutPass& pass);
    // Takes the screen counts from the cache: every layout is read when needed.
    void adoptCachedCounts(LayoutPass& pass);
    void useFontRecipes(const LayoutPass& pass);
    void countPages();
    // Registers every face the book declares, lays out the item on show here and the others
    // on the pool's threads, behind it. The pass becomes `pass_`.
    void layOutBook(std::unique_ptr<LayoutPass> pass);
    void startBackground(LayoutPass& pass);
    // Lays out one item (or reads it from the cache) into the renderer's slots for it, from
    // any thread; `keep`: it is to be shown, so its layout and DOM stay in memory.
    void layOutItem(LayoutPass& pass, std::uint32_t item, TextContext& context, bool keep);
    void layOutFresh(LayoutPass& pass, std::uint32_t item, TextContext& context, bool keep);
    // Waits for the item (or lays it out here when no thread has taken it yet).
    void awaitItem(std::uint32_t item);
    // The item's slots may be read: no layout is under way or the item's is done.
    bool itemReady(std::uint32_t item) const;
    // Once every item is laid out: counts the pages and keeps them (or, when the book's fonts
    // turned up late, lets the layout be made again).
    void finishLayout();
    // Ends the background layout, waiting for the items under way.
    void stopBackground();
    bool ensureScreen();
    // The reader's place, moved to the end of the last item when it lies beyond it.
    Position anchorWithin(std::uint32_t itemCount) const;
    void moveTo(std::uint32_t item, std::uint32_t screen);
    const ShapedBlock& shaped(std::uint32_t block);
    void dropShaped();
    std::vector<std::size_t> linksOnScreen();
    // Surface coordinates of a flow position of the current screen.
    double screenY(double flowY) const;
    double blockLeft(const Block& block) const {
        return items_[current_.item].contentLeft + block.x;
    }
    void paintScreen(void* cairo);
    void paintBoxes(void* cairo);
    // Starts making the canvas for a viewport on a side thread; paint takes it when its size
    // fits.
    void prepareCanvas(int width, int height);
    void takePreparedCanvas();
    // Gives the free pages of every thread's heap back to the system, on a side thread.
    void trimHeap();
    // The renderer's own font for a description recorded at layout (its glyph indexes are
    // those of the font the layout used: the same description finds the same face).
    cairo_scaled_font_t* scaledFont(const std::string& description);
    // Keeps the recipes of the fonts loaded through Pango since the last call.
    void keepFontRecipes();
    // Registers the fonts of the book's sheets read so far; true when one was new (the fonts
    // the renderer keeps for painting are then dropped).
    // Only the faces wanted (keys of renderer_fonts.cpp) when given.
    bool registerBookFonts(const std::set<std::string>* wanted = nullptr);
    // Reads the sheets of an item before its text is shaped or its fonts loaded through Pango
    // (a layout from the cache read none).
    void ensureItemFonts(std::uint32_t item);
    // Lets the layouts of items other than the current one go where they can be read again
    // (the spill file or the layout cache).
    void releaseLayoutsNotShown();
    // The pictures of a line of the current screen, decoded on first paint.
    void paintImages(void* cairo, std::uint32_t line);
    // Decodes the pictures of item `itemIndex` that may be on its first screen (`screenHeight`
    // tall) as its layout places them, on a side thread.
    PictureWatch watchFirstScreenPictures(std::uint32_t itemIndex, float screenHeight);
    // Takes the current screen's pictures decoded beside its layout into the picture cache
    // (when it shows any: the others are dropped).
    void takePicturesAhead();
    // A picture at its box's size; null when it cannot be made.
    cairo_surface_t* decodePicture(std::uint32_t itemIndex, const ImageBox& image) const;
    SvgPictureReader svgPictureReader(std::uint32_t itemIndex, const std::string& source) const;

    std::shared_ptr<DocumentCore> core_;
    EngineRendererClient* client_;
    int mode_ = 0;
    bool print_ = false;
    double fontSize_ = 16;
    double margins_[4] = {0, 0, 0, 0};
    EngineMatrix base_;
    EngineMatrix navigation_;
    double viewportWidth_ = 0, viewportHeight_ = 0;

    TextContext text_;
    bool layoutValid_ = false;
    std::vector<ItemLayout> items_;
    // Keys of item layouts still on disk (empty once read), and every item's screen count.
    std::vector<std::string> pendingLayouts_;
    std::vector<std::string> cachedLayouts_;  // every item's key when the layouts are cached
    // The key of the recipes of the fonts this layout painted with, when layouts are cached.
    std::string fontRecipesKey_;
    std::vector<std::uint32_t> screenCounts_;
    bool readAllLayouts_ = false;       // the next layout reads every item, not the counts alone
    bool ignoreCachedLayouts_ = false;  // the next layout reads nothing from the cache
    // The layout under way while items are still being laid out; null once every screen is
    // known (pagesKnown_).
    std::unique_ptr<LayoutPass> pass_;
    bool pagesKnown_ = false;
    // Layouts of items not on show wait in a file: spilled_[i] when items_[i] is only there.
    std::unique_ptr<LayoutSpill> spill_;
    std::vector<char> spilled_;
    bool spillFailed_ = false;  // a layout did not come back: keep them all in memory
    std::vector<std::uint32_t> firstPage_;
    std::uint32_t pages_ = 0;

    Position anchor_;
    bool screenValid_ = false;
    Current current_;
    std::uint32_t shapedItem_ = 0xFFFFFFFFu;
    std::map<std::uint32_t, ShapedBlock> shaped_;
    cairo_surface_t* canvas_ = nullptr;
    PaintFonts fonts_;
    std::unique_ptr<ImageCache> images_;
    Current paintedScreen_{0xFFFFFFFFu, 0};  // the screen whose pictures images_ holds
    PicturesAhead picturesAhead_;            // decoded beside the layout of the item on show
    std::vector<char> fontsChecked_;         // per item (set by the thread laying it out)
    std::set<std::string> facesSeen_;        // @font-face rules handled
    std::thread parser_;                     // parses the DOM of an item read from the cache
    std::atomic<bool> stopParser_{false};    // set when the renderer goes: the parse gives up
    std::thread trimmer_;                    // gives the heap's free pages back after a layout
    bool trimAfterPaint_ = false;            // the next paint trims the heap when it is done
    std::thread canvasMaker_;                // makes preparedCanvas_
    cairo_surface_t* preparedCanvas_ = nullptr;
    bool canvasWhite_ = false;  // the canvas is the one made on the side, white and unpainted
};

}  // namespace engine
