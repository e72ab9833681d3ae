#include "engine/renderer_impl.h"

#include <malloc.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

#include "engine/bookmark.h"
#include "engine/content_hash.h"
#include "engine/image_cache.h"
#include "engine/layout_builder.h"
#include "engine/layout_cache.h"
#include "engine/layout_pool.h"
#include "engine/layout_spill.h"
#include "engine/line_breaker.h"
#include "engine/style.h"
#include "engine/url_text.h"

namespace engine {

RendererImpl::RendererImpl(std::shared_ptr<DocumentCore> core, EngineRendererClient* client)
    : core_(std::move(core)), client_(client) {
    core_->renderer = this;
}

RendererImpl::~RendererImpl() {
    if (parser_.joinable()) {
        parser_.join();
    }
    if (trimmer_.joinable()) {
        trimmer_.join();
    }
    takePreparedCanvas();
    dropShaped();
    if (canvas_) {
        cairo_surface_destroy(canvas_);
    }
}

void RendererImpl::trimHeap() {
    if (trimmer_.joinable()) {
        trimmer_.join();
    }
    // A system call for every free stretch of every thread's heap: milliseconds, taken on the
    // side while the first screen is painted. (Done later, it would leave the peak of memory
    // at that paint higher by all the free pages.)
    try {
        trimmer_ = std::thread([] { malloc_trim(0); });
    } catch (const std::system_error&) {
        malloc_trim(0);
    }
}

void RendererImpl::release() {
    if (core_->renderer == this) {
        core_->renderer = nullptr;
    }
    delete this;
}

void RendererImpl::setFontSize(double pixels) {
    if (pixels > 0 && pixels != fontSize_) {
        fontSize_ = std::min(pixels, 1000.0);
        invalidateLayout();
    }
}

void RendererImpl::setMargins(double top, double right, double bottom, double left) {
    double margins[4] = {std::max(0.0, top), std::max(0.0, right), std::max(0.0, bottom),
                         std::max(0.0, left)};
    if (!std::equal(margins, margins + 4, margins_)) {
        std::copy(margins, margins + 4, margins_);
        invalidateLayout();
    }
}

void RendererImpl::setNavigationMatrix(const EngineMatrix& matrix, int flags) {
    (void)flags;
    navigation_ = matrix;
}

void RendererImpl::setViewport(double width, double height, bool reflow) {
    (void)reflow;
    if (width != viewportWidth_ || height != viewportHeight_) {
        viewportWidth_ = std::max(0.0, width);
        viewportHeight_ = std::max(0.0, height);
        invalidateLayout();
    }
}

void RendererImpl::invalidateLayout() {
    if (layoutValid_ && screenValid_ && core_->book) {
        // Keep the first thing the reader sees: the start of the current screen.
        anchor_ = ScreenStart(items_[current_.item], current_.item, current_.screen);
    }
    layoutValid_ = false;
    screenValid_ = false;
    dropShaped();
}

void RendererImpl::dropShaped() {
    shaped_.clear();
    shapedItem_ = 0xFFFFFFFFu;
}

bool RendererImpl::ensureLayout() {
    if (layoutValid_) {
        return true;
    }
    if (!core_->book || viewportWidth_ < 1 || viewportHeight_ < 1) {
        return false;
    }
    if (core_->client && !core_->client->mayContinueProcessing(dpdoc::PK_LAYOUT)) {
        return false;
    }
    const Book& book = *core_->book;
    double dpi = client_->getScreenResolution();
    if (!(dpi > 0)) {
        dpi = 96;
    }
    const StyleSheet* userSheet = core_->userStyleSheet();
    auto em = static_cast<float>(fontSize_);
    StyleResolver pageResolver(em, static_cast<float>(dpi), static_cast<float>(viewportWidth_));
    pageResolver.setViewport(static_cast<float>(viewportWidth_),
                             static_cast<float>(viewportHeight_));
    pageResolver.addSheet(&DefaultStyleSheet(), StyleOrigin::Engine);
    // The book's @page rules as its first document's sheets give them.
    if (book.itemCount() > 0) {
        for (const StyleSheet* sheet : book.styles().sheetsFor(book.itemPath(0), *book.dom(0))) {
            pageResolver.addSheet(sheet, StyleOrigin::Book);
        }
    }
    pageResolver.addSheet(userSheet, StyleOrigin::User);
    PageMargins page = pageResolver.pageMargins(static_cast<float>(viewportWidth_),
                                                static_cast<float>(viewportHeight_));
    contentLeft_ = page.left + margins_[3];
    contentTop_ = page.top + margins_[0];
    contentWidth_ = viewportWidth_ - contentLeft_ - page.right - margins_[1];
    contentHeight_ = viewportHeight_ - contentTop_ - page.bottom - margins_[2];
    // Margins that leave no room give way rather than leave nothing to read.
    if (contentWidth_ < em * 4) {
        contentLeft_ = 0;
        contentWidth_ = viewportWidth_;
    }
    if (contentHeight_ < em * 2) {
        contentTop_ = 0;
        contentHeight_ = viewportHeight_;
    }

    LayoutParams params;
    params.contentWidth = static_cast<float>(contentWidth_);
    params.contentHeight = static_cast<float>(contentHeight_);
    params.rootFontSize = em;
    params.dpi = static_cast<float>(dpi);
    params.rightToLeftBook = book.rightToLeft();

    // Layouts kept on disk: everything a layout depends on is part of its key. With the cache
    // off, neither the key (reading the installed font set takes milliseconds) nor the
    // serialized layouts would be used.
    const bool useCache = !core_->contentIdentity.empty() && LayoutCacheLimit() > 0;
    ContentHash layoutKey;
    if (useCache) {
        layoutKey.field(core_->contentIdentity).field(core_->userSheetText);
        for (double value :
             {viewportWidth_, viewportHeight_, fontSize_, dpi, margins_[0], margins_[1],
              margins_[2], margins_[3], contentLeft_, contentTop_, contentWidth_, contentHeight_}) {
            layoutKey.field(value);
        }
        layoutKey.field(EngineBuildIdentity()).field(InstalledFontSetIdentity());
    }
    std::atomic<bool> laidOut{false};

    std::vector<ItemLayout> items(book.itemCount());
    std::vector<std::string> cacheKeys(items.size());
    for (std::size_t index = 0; useCache && index < items.size(); ++index) {
        cacheKeys[index] = ContentHash(layoutKey)
                               .field(static_cast<std::uint64_t>(index))
                               .field(book.itemPath(static_cast<std::uint32_t>(index)))
                               .hex();
    }
    // A book opened again knows its pages from one small file and reads each item's layout
    // when it is first needed.
    const std::string countsKey =
        useCache ? ContentHash(layoutKey).field(std::string_view("screen counts")).hex() : "";
    std::optional<std::vector<std::uint32_t>> counts;
    if (useCache && !readAllLayouts_) {
        counts = LoadCachedScreenCounts(countsKey);
        if (counts && counts->size() != items.size()) {
            counts.reset();
        }
        // Nothing to lay out: the canvas is made meanwhile (made beside a layout, it would add
        // to the layout's peak).
        if (counts) {
            prepareCanvas(static_cast<int>(viewportWidth_), static_cast<int>(viewportHeight_));
        }
    }
    readAllLayouts_ = false;
    // 1: still to lay out (not in the cache); 2: laid out in this pass.
    std::vector<char> state(items.size(), 1);
    // A book's layouts take megabytes and one item is shown at a time: each layout made goes to
    // a spill file as soon as it is made, and only the item to be shown stays in memory.
    std::unique_ptr<LayoutSpill> spill;
    std::vector<char> spilled(items.size(), 0);
    std::vector<std::uint32_t> madeCounts(items.size(), 0);
    const Position shownAnchor = anchorWithin(static_cast<std::uint32_t>(items.size()));
    const std::uint32_t shownItem = shownAnchor.item;
    // The longest documents first, so that the threads finish together.
    std::vector<std::uint64_t> sizes(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        sizes[i] = book.itemSize(static_cast<std::uint32_t>(i));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    // Except the item on show, which goes first: the pictures of the screen to be painted are
    // decoded while the other threads lay out the rest.
    if (!order.empty()) {
        auto shown = std::find(order.begin(), order.end(), shownItem);
        std::rotate(order.begin(), shown, shown + 1);
    }
    std::vector<DecodedPicture> shownPictures;
    auto layOut = [&](char which) {
        LayoutPool::Instance().run(
            items.size(),
            [&](std::size_t position, TextContext& context) {
                const std::size_t index = order[position];
                if (state[index] != which) {
                    return;
                }
                auto item = static_cast<std::uint32_t>(index);
                ImageSizer sizer = [&book, item](const std::string& src) {
                    return book.imageSize(item, src);
                };
                const std::shared_ptr<const Dom> held = book.dom(item);
                const Dom& dom = *held;
                StyleResolver resolver(em, static_cast<float>(dpi),
                                       static_cast<float>(contentWidth_));
                resolver.setViewport(static_cast<float>(viewportWidth_),
                                     static_cast<float>(viewportHeight_));
                resolver.addSheet(&DefaultStyleSheet(), StyleOrigin::Engine);
                bool fontFaces = false;
                for (const StyleSheet* sheet : book.styles().sheetsFor(book.itemPath(item), dom)) {
                    resolver.addSheet(sheet, StyleOrigin::Book);
                    fontFaces = fontFaces || !sheet->fontFaces.empty();
                }
                resolver.addSheet(userSheet, StyleOrigin::User);
                items[index] = LayoutItem(context, dom, resolver, sizer, params);
                items[index].bookFontFaces = fontFaces;
                state[index] = 2;
                laidOut = true;
                if (useCache) {
                    StoreCachedLayout(cacheKeys[index], items[index]);
                }
                madeCounts[index] = static_cast<std::uint32_t>(items[index].screens.size());
                if (item == shownItem) {
                    shownPictures = decodeScreenPictures(item, items[index],
                                                         ScreenOf(items[index], shownAnchor));
                }
                spilled[index] = 0;
                if (spill && spill->store(item, items[index]) && item != shownItem) {
                    items[index] = ItemLayout();
                    spilled[index] = 1;
                }
                // Painting a laid-out item needs no DOM, and the book's documents together
                // take megabytes: only the shown item's stays.
                if (item != shownItem) {
                    book.releaseDom(item);
                }
            },
            text_);
    };
    try {
        if (counts) {
            std::fill(state.begin(), state.end(), 0);
        } else if (useCache) {
            LayoutPool::Instance().run(
                items.size(),
                [&](std::size_t index, TextContext&) {
                    if (auto cached = LoadCachedLayout(cacheKeys[index])) {
                        items[index] = std::move(*cached);
                        state[index] = 0;
                    }
                },
                text_);
        }
        if (std::find(state.begin(), state.end(), 1) != state.end()) {
            // Fonts the book embeds are known once the sheets naming them are read: those of
            // the first document now, the others after the layout, which is then made again.
            // (Layouts from the cache need them only when painted.)
            registerBookFonts();
            if (!spillFailed_) {
                spill = std::make_unique<LayoutSpill>(LayoutCacheFolder());
                if (!spill->usable()) {
                    spill.reset();
                }
            }
            layOut(1);
            if (registerBookFonts()) {
                layOut(2);
            }
        }
    } catch (const std::bad_alloc&) {
        // Calls into the engine never throw: without memory for the layout nothing shows.
        client_->reportRenderError("E_LAYOUT_OUT_OF_MEMORY laying out the book ran out of memory");
        return false;
    }
    if (!shownPictures.empty()) {
        if (!images_) {
            images_ = std::make_unique<ImageCache>();
        }
        for (DecodedPicture& picture : shownPictures) {
            images_->put(picture.key, picture.surface.release());
        }
    }
    items_ = std::move(items);
    spill_ = std::move(spill);
    spilled_ = std::move(spilled);
    if (counts) {
        pendingLayouts_ = cacheKeys;
        cachedLayouts_ = std::move(cacheKeys);
        screenCounts_ = std::move(*counts);
    } else {
        cachedLayouts_.clear();
        pendingLayouts_.assign(items_.size(), std::string());
        screenCounts_.resize(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            screenCounts_[i] =
                spilled_[i] ? madeCounts[i] : static_cast<std::uint32_t>(items_[i].screens.size());
        }
        if (useCache) {
            StoreCachedScreenCounts(countsKey, screenCounts_);
        }
    }
    if (laidOut) {
        if (useCache) {
            TrimLayoutCache();
        }
        // The layout threads shaped and freed far more than they kept: give those pages back.
        // (Layouts read from the cache leave nothing behind: no need.)
        trimHeap();
    }
    firstPage_.assign(items_.size(), 0);
    pages_ = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        firstPage_[i] = pages_;
        pages_ += screenCounts_[i];
    }
    layoutValid_ = true;
    // The new layout may name other faces: those of the items laid out now were registered
    // with their sheets; the others' are read when they are painted.
    fontsChecked_.assign(items_.size(), false);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        fontsChecked_[i] = state[i] == 2;
    }
    screenValid_ = false;
    // What the engine leaves out of the book is worth a note, never a failure.
    for (const std::string& warning : book.styles().takeWarnings()) {
        core_->reportError(warning);
    }
    client_->reportPageCountChange();
    return true;
}

namespace {

const ItemLayout& EmptyLayout() {
    static const ItemLayout kEmpty = [] {
        ItemLayout empty;
        empty.screens.push_back({});
        return empty;
    }();
    return kEmpty;
}

}  // namespace

const ItemLayout& RendererImpl::layout(std::uint32_t index) {
    if (index < spilled_.size() && spilled_[index]) {
        std::optional<ItemLayout> loaded = spill_ ? spill_->load(index) : std::nullopt;
        if (loaded && loaded->screens.size() == screenCounts_[index]) {
            items_[index] = std::move(*loaded);
            spilled_[index] = 0;
        } else {
            // The file failed us: lay the book out again and keep it all in memory. The
            // reader's place is kept.
            spillFailed_ = true;
            layoutValid_ = false;
            screenValid_ = false;
            if (!ensureLayout()) {
                return EmptyLayout();
            }
        }
    }
    if (index < pendingLayouts_.size() && !pendingLayouts_[index].empty()) {
        std::string key = std::move(pendingLayouts_[index]);
        pendingLayouts_[index].clear();
        // Finding and painting a screen of a cached layout needs no DOM, but most else done
        // with the item does (a long chapter takes milliseconds to parse): it is parsed on
        // the side, and whatever asks for it first waits for that parse.
        if (parser_.joinable()) {
            parser_.join();
        }
        try {
            parser_ = std::thread([book = core_->book, index] {
                try {
                    book->dom(index);
                } catch (...) {
                    // Parsed again, on the thread that asks for it.
                }
            });
        } catch (const std::system_error&) {
        }
        auto cached = LoadCachedLayout(key);
        if (cached && cached->screens.size() == screenCounts_[index]) {
            items_[index] = std::move(*cached);
        } else {
            // The item's file is gone or unsound: lay the book out as if nothing were cached
            // but the items still there. The reader's place is kept.
            readAllLayouts_ = true;
            layoutValid_ = false;
            screenValid_ = false;
            if (!ensureLayout()) {
                return EmptyLayout();
            }
        }
    }
    return items_[index];
}

void RendererImpl::releaseLayoutsNotShown() {
    if (!screenValid_) {
        return;
    }
    for (std::uint32_t i = 0; i < items_.size(); ++i) {
        if (i == current_.item || items_[i].screens.empty()) {
            continue;
        }
        if (spill_ && !spilled_[i] && spill_->has(i)) {
            items_[i] = ItemLayout();
            spilled_[i] = 1;
        } else if (i < cachedLayouts_.size() && pendingLayouts_[i].empty()) {
            // Read from the layout cache on a reopen: it is read from there again.
            items_[i] = ItemLayout();
            pendingLayouts_[i] = cachedLayouts_[i];
        }
    }
}

bool RendererImpl::ensureScreen() {
    if (!ensureLayout()) {
        return false;
    }
    if (!screenValid_) {
        const Position anchor = anchorWithin(static_cast<std::uint32_t>(items_.size()));
        const ItemLayout& itemLayout = layout(anchor.item);  // first: it parses the DOM aside
        current_ = {anchor.item, ScreenOf(itemLayout, anchor)};
        screenValid_ = true;
    }
    return true;
}

Position RendererImpl::anchorWithin(std::uint32_t itemCount) const {
    if (itemCount == 0 || anchor_.item < itemCount) {
        return anchor_;
    }
    return Position::End(itemCount - 1);
}

void RendererImpl::moveTo(std::uint32_t item, std::uint32_t screen) {
    current_ = {item, screen};
    const ItemLayout& itemLayout = layout(item);  // first: it parses the DOM on the side
    anchor_ = ScreenStart(itemLayout, item, screen);
    screenValid_ = true;
    client_->reportNavigation();
}

bool RendererImpl::nextScreen() {
    if (!ensureScreen()) {
        return false;
    }
    if (current_.screen + 1 < screenCounts_[current_.item]) {
        moveTo(current_.item, current_.screen + 1);
        return true;
    }
    if (current_.item + 1 < items_.size()) {
        moveTo(current_.item + 1, 0);
        return true;
    }
    return false;
}

bool RendererImpl::previousScreen() {
    if (!ensureScreen()) {
        return false;
    }
    if (current_.screen > 0) {
        moveTo(current_.item, current_.screen - 1);
        return true;
    }
    if (current_.item > 0) {
        std::uint32_t item = current_.item - 1;
        moveTo(item, screenCounts_[item] - 1);
        return true;
    }
    return false;
}

EngineLocation* RendererImpl::getCurrentLocation() {
    if (!core_->book) {
        return nullptr;
    }
    if (!ensureScreen()) {
        return new LocationImpl(core_, anchor_);
    }
    return new LocationImpl(core_,
                            ScreenStart(layout(current_.item), current_.item, current_.screen));
}

bool RendererImpl::navigateToLocation(EngineLocation* location) {
    const Position* position = LocationImpl::PositionOf(location);
    if (!position || !core_->book || position->item >= core_->book->itemCount()) {
        return false;
    }
    anchor_ = *position;
    screenValid_ = false;
    client_->reportNavigation();
    return true;
}

double RendererImpl::pageCount() {
    return ensureLayout() ? pages_ : 0.0;
}

double RendererImpl::pagePositionOf(const Position& position) {
    if (!ensureLayout() || position.item >= items_.size()) {
        return 0.0;
    }
    const ItemLayout& itemLayout = layout(position.item);
    return firstPage_[position.item] + ScreenOf(itemLayout, position);
}

EngineLocation* RendererImpl::locationForPage(double page) {
    if (!ensureLayout() || !(page >= 0) || page >= pages_) {
        return nullptr;
    }
    auto index = static_cast<std::uint32_t>(page);
    auto it = std::upper_bound(firstPage_.begin(), firstPage_.end(), index);
    auto item = static_cast<std::uint32_t>(it - firstPage_.begin() - 1);
    // The layout first: read from the cache, it parses the DOM on the side.
    const ItemLayout& itemLayout = layout(item);
    return new LocationImpl(core_, ScreenStart(itemLayout, item, index - firstPage_[item]));
}

const RendererImpl::ShapedBlock& RendererImpl::shaped(std::uint32_t index) {
    if (shapedItem_ != current_.item) {
        dropShaped();
        shapedItem_ = current_.item;
    }
    auto it = shaped_.find(index);
    if (it != shaped_.end()) {
        return it->second;
    }
    const ItemLayout& item = items_[current_.item];
    ShapedBlock block;
    BreakBlock(text_, item, item.blocks[index], block.lines, nullptr, &block.carets);
    return shaped_.emplace(index, std::move(block)).first->second;
}

double RendererImpl::screenY(double flowY) const {
    return contentTop_ + flowY - items_[current_.item].screens[current_.screen].top;
}

}  // namespace engine
