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
#include "engine/kept_canvas.h"
#include "engine/layout_builder.h"
#include "engine/layout_cache.h"
#include "engine/layout_pool.h"
#include "engine/layout_spill.h"
#include "engine/line_breaker.h"
#include "engine/renderer_layout_pass.h"
#include "engine/style.h"
#include "engine/url_text.h"

namespace engine {

RendererImpl::RendererImpl(std::shared_ptr<DocumentCore> core, EngineRendererClient* client)
    : core_(std::move(core)), client_(client) {
    core_->renderer = this;
}

RendererImpl::~RendererImpl() {
    // Items under way are finished (their files in the cache are whole); no other is begun.
    stopBackground();
    picturesAhead_.drop();
    // A parse ahead is for a reader that stays; one closing would wait for it (a long
    // chapter's DOM: 10-25 ms under load).
    stopParser_ = true;
    if (parser_.joinable()) {
        parser_.join();
    }
    if (trimmer_.joinable()) {
        trimmer_.join();
    }
    takePreparedCanvas();
    dropShaped();
    KeepCanvasForNextBook(canvas_);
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
        invalidateLayout();
        fontSize_ = std::min(pixels, 1000.0);
    }
}

void RendererImpl::setMargins(double top, double right, double bottom, double left) {
    double margins[4] = {std::max(0.0, top), std::max(0.0, right), std::max(0.0, bottom),
                         std::max(0.0, left)};
    if (!std::equal(margins, margins + 4, margins_)) {
        invalidateLayout();
        std::copy(margins, margins + 4, margins_);
    }
}

void RendererImpl::setNavigationMatrix(const EngineMatrix& matrix, int flags) {
    (void)flags;
    navigation_ = matrix;
}

void RendererImpl::setViewport(double width, double height, bool reflow) {
    (void)reflow;
    if (width != viewportWidth_ || height != viewportHeight_) {
        // The layout threads read the viewport: they stop first.
        invalidateLayout();
        viewportWidth_ = std::max(0.0, width);
        viewportHeight_ = std::max(0.0, height);
    }
}

// Ends a layout under way behind the first screen: call it before changing what it reads.
void RendererImpl::invalidateLayout() {
    if (layoutValid_ && screenValid_ && core_->book) {
        // Keep the first thing the reader sees: the start of the current screen.
        anchor_ = ScreenStart(items_[current_.item], current_.item, current_.screen);
    }
    stopBackground();
    picturesAhead_.drop();
    layoutValid_ = false;
    pagesKnown_ = false;
    screenValid_ = false;
    dropShaped();
}

void RendererImpl::dropShaped() {
    shaped_.clear();
    shapedItem_ = 0xFFFFFFFFu;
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
    awaitItem(index);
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
            parser_ = std::thread([book = core_->book, index, &stop = stopParser_] {
                try {
                    book->parseAhead(index, stop);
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
        if (i == current_.item || !itemReady(i) || items_[i].screens.empty()) {
            continue;
        }
        if (spill_ && !spilled_[i] && spill_->has(i)) {
            items_[i] = ItemLayout();
            spilled_[i] = 1;
        } else if (i < cachedLayouts_.size() && !cachedLayouts_[i].empty() &&
                   pendingLayouts_[i].empty()) {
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
        awaitItem(item);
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
    return ensureLayout() && pagesKnown_ ? pages_ : 0.0;
}

double RendererImpl::pagePositionOf(const Position& position) {
    if (!ensureLayout() || !pagesKnown_ || position.item >= items_.size()) {
        return 0.0;
    }
    const ItemLayout& itemLayout = layout(position.item);
    return firstPage_[position.item] + ScreenOf(itemLayout, position);
}

EngineLocation* RendererImpl::locationForPage(double page) {
    if (!ensureLayout() || !pagesKnown_ || !(page >= 0) || page >= pages_) {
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
    // Shaped with the faces the book embeds, as at layout.
    ensureItemFonts(current_.item);
    const ItemLayout& item = items_[current_.item];
    ShapedBlock block;
    BreakBlock(text_, item, item.blocks[index], block.lines, nullptr, &block.carets);
    return shaped_.emplace(index, std::move(block)).first->second;
}

double RendererImpl::screenY(double flowY) const {
    const ItemLayout& item = items_[current_.item];
    return item.contentTop + flowY - item.screens[current_.screen].top;
}

}  // namespace engine
