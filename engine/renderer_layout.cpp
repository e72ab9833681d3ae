// Laying out the whole book: the content area, the keys of the layout cache, the order of the
// items, reading what the cache holds, laying out the rest on the pool's threads and taking
// the result as the renderer's layout.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/content_hash.h"
#include "engine/font_recipe.h"
#include "engine/image_cache.h"
#include "engine/layout_builder.h"
#include "engine/layout_cache.h"
#include "engine/layout_pool.h"
#include "engine/layout_serializer.h"
#include "engine/layout_spill.h"
#include "engine/renderer_impl.h"
#include "engine/renderer_layout_pass.h"
#include "engine/style.h"

namespace engine {

namespace {

// A long chapter's layout is written to the spill file and the layout cache on the spill's own
// thread: each write took 10 ms (childrens-literature.epub's 2 MB chapter), and the first
// screen waited for them. Smaller ones are written by the threads that made them, side by side.
constexpr std::size_t kWriteAsideAbove = 1u << 20;

// The engine's sheet, the book's sheets of an item and the user's, in the order they weigh.
// True when a book sheet declares fonts.
bool AddSheets(StyleResolver& resolver, const std::vector<const StyleSheet*>& bookSheets,
               const StyleSheet* userSheet) {
    resolver.addSheet(&DefaultStyleSheet(), StyleOrigin::Engine);
    bool fontFaces = false;
    for (const StyleSheet* sheet : bookSheets) {
        resolver.addSheet(sheet, StyleOrigin::Book);
        fontFaces = fontFaces || !sheet->fontFaces.empty();
    }
    resolver.addSheet(userSheet, StyleOrigin::User);
    return fontFaces;
}

struct ContentBox {
    double left = 0, top = 0, width = 0, height = 0;
};

// The screens' content box within the viewport's margins (top, right, bottom, left) and the
// page's. Margins that leave no room give way rather than leave nothing to read.
ContentBox PlaceContentBox(const PageMargins& page, const double (&margins)[4], double width,
                           double height, float em) {
    ContentBox box;
    box.left = page.left + margins[3];
    box.top = page.top + margins[0];
    box.width = width - box.left - page.right - margins[1];
    box.height = height - box.top - page.bottom - margins[2];
    if (box.width < em * 4) {
        box.left = 0;
        box.width = width;
    }
    if (box.height < em * 2) {
        box.top = 0;
        box.height = height;
    }
    return box;
}

}  // namespace

bool RendererImpl::ensureLayout() {
    if (layoutValid_ && pass_ && pass_->finished.load()) {
        finishLayout();
    }
    if (layoutValid_) {
        return true;
    }
    if (!core_->book || viewportWidth_ < 1 || viewportHeight_ < 1) {
        return false;
    }
    if (core_->client && !core_->client->mayContinueProcessing(dpdoc::PK_LAYOUT)) {
        return false;
    }
    stopBackground();
    auto pass = std::make_unique<LayoutPass>(*core_->book);
    placeContent(*pass);
    keyLayouts(*pass);
    readScreenCounts(*pass);
    orderItems(*pass);
    if (pass->counts) {
        adoptCachedCounts(*pass);
        return true;
    }
    layOutBook(std::move(pass));
    // Laid out again at once when the book's fonts turned up late (a client that waits).
    return layoutValid_ || ensureLayout();
}

void RendererImpl::placeContent(LayoutPass& pass) {
    const Book& book = pass.book;
    pass.dpi = client_->getScreenResolution();
    if (!(pass.dpi > 0)) {
        pass.dpi = 96;
    }
    pass.userSheet = core_->userStyleSheet();
    pass.em = static_cast<float>(fontSize_);
    // With the cache off, neither the keys (reading the installed font set takes milliseconds)
    // nor what they name would be used.
    pass.useCache = !core_->contentIdentity.empty() && LayoutCacheLimit() > 0;
    pass.params.rootFontSize = pass.em;
    pass.params.dpi = static_cast<float>(pass.dpi);
    pass.params.rightToLeftBook = book.rightToLeft();
}

void RendererImpl::keyLayouts(LayoutPass& pass) {
    const Book& book = pass.book;
    // Layouts kept on disk: everything a layout depends on is part of its key.
    if (pass.useCache) {
        pass.layoutKey.field(core_->contentIdentity).field(core_->userSheetText);
        for (double value : {viewportWidth_, viewportHeight_, fontSize_, pass.dpi, margins_[0],
                             margins_[1], margins_[2], margins_[3]}) {
            pass.layoutKey.field(value);
        }
        pass.layoutKey.field(EngineBuildIdentity()).field(InstalledFontSetIdentity());
    }
    pass.cacheKeys.resize(book.itemCount());
    for (std::size_t index = 0; pass.useCache && index < pass.cacheKeys.size(); ++index) {
        pass.cacheKeys[index] = ContentHash(pass.layoutKey)
                                    .field(static_cast<std::uint64_t>(index))
                                    .field(book.itemPath(static_cast<std::uint32_t>(index)))
                                    .hex();
    }
    pass.countsKey =
        pass.useCache ? ContentHash(pass.layoutKey).field(std::string_view("screen counts")).hex()
                      : "";
}

void RendererImpl::readScreenCounts(LayoutPass& pass) {
    // A book opened again knows its pages from one small file and reads each item's layout
    // when it is first needed.
    pass.readCache = pass.useCache && !ignoreCachedLayouts_;
    if (pass.readCache && !readAllLayouts_) {
        pass.counts = LoadCachedScreenCounts(pass.countsKey);
        if (pass.counts && pass.counts->size() != pass.cacheKeys.size()) {
            pass.counts.reset();
        }
        // Nothing to lay out: the canvas is made meanwhile (made beside a layout, it would add
        // to the layout's peak).
        if (pass.counts) {
            prepareCanvas(static_cast<int>(viewportWidth_), static_cast<int>(viewportHeight_));
        }
    }
    readAllLayouts_ = false;
    ignoreCachedLayouts_ = false;
}

void RendererImpl::orderItems(LayoutPass& pass) {
    const auto count = static_cast<std::uint32_t>(pass.cacheKeys.size());
    pass.shownAnchor = anchorWithin(count);
    pass.shownItem = pass.shownAnchor.item;
    pass.order.clear();
    if (count == 0) {
        return;
    }
    // The screens a reader turns to next come first; then the longest documents, so that the
    // threads finish together.
    std::vector<std::uint64_t> sizes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        sizes[i] = pass.book.itemSize(i);
    }
    const std::uint32_t shown = pass.shownItem;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i != shown) {
            pass.order.push_back(i);
        }
    }
    auto neighbour = [shown](std::uint32_t i) { return i == shown + 1 || i + 1 == shown; };
    std::stable_sort(pass.order.begin(), pass.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (neighbour(a) != neighbour(b)) {
            return neighbour(a);
        }
        return sizes[a] > sizes[b];
    });
}

void RendererImpl::useFontRecipes(const LayoutPass& pass) {
    // The fonts this layout was painted with before, made again without Pango or fontconfig.
    fontRecipesKey_.clear();
    if (pass.useCache) {
        fontRecipesKey_ = ContentHash(pass.layoutKey).field(std::string_view("font recipes")).hex();
        std::optional<std::string> kept = LoadCachedRecord(fontRecipesKey_, kFontRecipesTag);
        std::optional<FontRecipes> recipes = kept ? ReadFontRecipes(*kept) : std::nullopt;
        fonts_.useRecipes(recipes ? std::move(*recipes) : FontRecipes(), core_->contentIdentity);
    }
}

void RendererImpl::adoptCachedCounts(LayoutPass& pass) {
    const std::size_t count = pass.cacheKeys.size();
    items_.assign(count, ItemLayout());
    spill_.reset();
    spilled_.assign(count, 0);
    pendingLayouts_ = pass.cacheKeys;
    cachedLayouts_ = std::move(pass.cacheKeys);
    screenCounts_ = std::move(*pass.counts);
    useFontRecipes(pass);
    countPages();
    layoutValid_ = true;
    // The layouts' faces are registered when their items are painted.
    fontsChecked_.assign(count, 0);
    screenValid_ = false;
    for (const std::string& warning : pass.book.styles().takeWarnings()) {
        core_->reportError(warning);
    }
    client_->reportPageCountChange();
}

void RendererImpl::countPages() {
    firstPage_.assign(items_.size(), 0);
    pages_ = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        firstPage_[i] = pages_;
        pages_ += screenCounts_[i];
    }
    pagesKnown_ = true;
}

void RendererImpl::layOutBook(std::unique_ptr<LayoutPass> owned) {
    pass_ = std::move(owned);
    LayoutPass& pass = *pass_;
    const Book& book = pass.book;
    const std::size_t count = pass.cacheKeys.size();
    items_.assign(count, ItemLayout());
    spilled_.assign(count, 0);
    screenCounts_.assign(count, 0);
    pendingLayouts_.assign(count, std::string());
    cachedLayouts_.assign(count, std::string());
    fontsChecked_.assign(count, 0);
    firstPage_.clear();
    pages_ = 0;
    pagesKnown_ = false;
    useFontRecipes(pass);
    // A book's layouts take megabytes and one item is shown at a time: each layout made goes to
    // a spill file as soon as it is made, and only the item to be shown stays in memory.
    spill_.reset();
    if (!spillFailed_) {
        spill_ = std::make_unique<LayoutSpill>(LayoutCacheFolder());
        if (!spill_->usable()) {
            spill_.reset();
        }
    }
    // Every face the book declares is registered before any text is shaped, so that the first
    // screen is the one it will stay: the manifest's sheets and those of the document on show.
    // (A face only a document's own <style> declares is found by its layout, below.)
    if (count > 0) {
        book.styles().readAhead(book.package().styleSheets());
        book.styles().sheetsFor(book.itemPath(pass.shownItem), *book.dom(pass.shownItem));
    }
    registerBookFonts();

    pass.progress = std::make_unique<std::atomic<char>[]>(count);
    for (std::size_t i = 0; i < count; ++i) {
        pass.progress[i] = 0;
    }
    layoutValid_ = true;
    screenValid_ = false;
    if (count == 0) {
        pass.finished = true;
        finishLayout();
        return;
    }
    pass.progress[pass.shownItem] = 1;
    startBackground(pass);
    // A client that is shown the first screen before the rest is laid out is painted next, and
    // the layouts behind it run beside that canvas anyway: it is made while the item on show is
    // laid out. (A client that waits for every item would have it add to the layout's peak.)
    if (client_->allowsBackgroundLayout()) {
        prepareCanvas(static_cast<int>(viewportWidth_), static_cast<int>(viewportHeight_));
    }
    layOutItem(pass, pass.shownItem, text_, true);
    // Opening the book left free pages in this thread's heap (a 2,000-item package document's
    // nodes: 3.4 MB), which the layout threads' heaps cannot use: they go back to the system
    // once the first screen is painted (trimmed beside the paint, the trim held the heap's
    // lock while the paint read the picture: moby-dick's first screen came 10-30 ms later),
    // before the layouts behind it reach their peak.
    trimAfterPaint_ = client_->allowsBackgroundLayout();
    // A client that wants every screen known before the call that asked returns waits here.
    if (!client_->allowsBackgroundLayout()) {
        if (pass.thread.joinable()) {
            pass.thread.join();
        }
        finishLayout();
    }
}

void RendererImpl::startBackground(LayoutPass& pass) {
    auto run = [this, &pass] {
        // The pool's threads and this one, each with fonts of its own (made only when a thread
        // finds an item to lay out).
        TextContext context(TextContext::FontMap::Own);
        LayoutPool::Instance().run(
            pass.order.size(),
            [this, &pass](std::size_t position, TextContext& threadContext) {
                const std::uint32_t item = pass.order[position];
                // The renderer's thread may have taken it meanwhile (a reader ahead of the
                // threads); the client hears of the others before they begin.
                if (pass.cancel.load() || pass.progress[item].load() != 0) {
                    return;
                }
                client_->reportBackgroundLayout(static_cast<int>(item));
                char waiting = 0;
                if (pass.cancel.load() ||
                    !pass.progress[item].compare_exchange_strong(waiting, 1)) {
                    return;
                }
                layOutItem(pass, item, threadContext, false);
            },
            context);
        const std::size_t count = pass.cacheKeys.size();
        std::unique_lock<std::mutex> lock(pass.mutex);
        // The item on show may still be under way on the renderer's thread.
        pass.itemDone.wait(lock, [&] {
            if (pass.cancel.load()) {
                return true;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (pass.progress[i].load() != 2) {
                    return false;
                }
            }
            return true;
        });
        if (!pass.cancel.load()) {
            pass.finished = true;
            lock.unlock();
            client_->reportLayoutDone();
        }
    };
    try {
        pass.thread = std::thread(run);
    } catch (const std::system_error&) {
        // No thread to spare: the items are laid out here, before the call returns.
        run();
    }
}

void RendererImpl::layOutItem(LayoutPass& pass, std::uint32_t item, TextContext& context,
                              bool keep) {
    const std::string& key = pass.cacheKeys[item];
    try {
        std::optional<ItemLayout> cached;
        if (pass.readCache) {
            // Laid out before by a reader that closed the book before its last item.
            cached = LoadCachedLayout(key);
        }
        if (cached) {
            screenCounts_[item] = static_cast<std::uint32_t>(cached->screens.size());
            cachedLayouts_[item] = key;
            if (keep) {
                items_[item] = std::move(*cached);
            } else {
                pendingLayouts_[item] = key;
            }
        } else {
            layOutFresh(pass, item, context, keep);
        }
    } catch (const std::bad_alloc&) {
        // Calls into the engine never throw: without memory for it the item shows one empty
        // screen, and the layout is told of once every item is done.
        items_[item] = ItemLayout();
        items_[item].screens.push_back({});
        screenCounts_[item] = 1;
        spilled_[item] = 0;
        pass.outOfMemory = true;
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.progress[item] = 2;
    }
    pass.itemDone.notify_all();
}

void RendererImpl::layOutFresh(LayoutPass& pass, std::uint32_t item, TextContext& context,
                               bool keep) {
    const Book& book = pass.book;
    ImageSizer sizer = [&book, item](const std::string& src) { return book.imageSize(item, src); };
    const std::shared_ptr<const Dom> held = book.dom(item);
    const Dom& dom = *held;
    const std::vector<const StyleSheet*> sheets = book.styles().sheetsFor(book.itemPath(item), dom);
    const auto width = static_cast<float>(viewportWidth_);
    const auto height = static_cast<float>(viewportHeight_);
    // The document's own @page rules place its content box.
    StyleResolver page(pass.em, static_cast<float>(pass.dpi), width);
    page.setViewport(width, height);
    AddSheets(page, sheets, pass.userSheet);
    const ContentBox box = PlaceContentBox(page.pageMargins(width, height), margins_,
                                           viewportWidth_, viewportHeight_, pass.em);
    LayoutParams params = pass.params;
    params.contentWidth = static_cast<float>(box.width);
    params.contentHeight = static_cast<float>(box.height);
    StyleResolver resolver(pass.em, static_cast<float>(pass.dpi), params.contentWidth);
    resolver.setViewport(width, height);
    const bool fontFaces = AddSheets(resolver, sheets, pass.userSheet);
    ItemLayout& layout = items_[item];
    // A reader opening the item sees its top: the pictures there are decoded while its text
    // waits for fonts. (A client that waits for every item would hold them through the whole
    // layout.)
    PictureWatch watch;
    if (keep && item == pass.shownItem && pass.shownAnchor.kind == Position::Kind::Begin &&
        client_->allowsBackgroundLayout()) {
        watch = watchFirstScreenPictures(item, params.contentHeight);
    }
    layout = LayoutItem(context, dom, resolver, sizer, params, watch);
    layout.bookFontFaces = fontFaces;
    layout.contentLeft = static_cast<float>(box.left);
    layout.contentTop = static_cast<float>(box.top);
    layout.contentWidth = params.contentWidth;
    layout.contentHeight = params.contentHeight;
    pass.laidOut = true;
    screenCounts_[item] = static_cast<std::uint32_t>(layout.screens.size());
    fontsChecked_[item] = 1;
    spilled_[item] = 0;
    LayoutSpill* spill = spill_.get();
    if (!keep && spill && LayoutSizeEstimate(layout) > kWriteAsideAbove) {
        // Both writes on the spill's own thread (the layout cache's is made whatever happens
        // to the renderer).
        std::function<void(const ItemLayout&)> cache;
        if (pass.useCache) {
            cache = [key = pass.cacheKeys[item]](const ItemLayout& made) {
                StoreCachedLayout(key, made);
            };
        }
        if (spill->storeLater(item, layout, std::move(cache))) {
            spilled_[item] = 1;
        }
    }
    if (!spilled_[item]) {
        if (pass.useCache) {
            StoreCachedLayout(pass.cacheKeys[item], layout);
        }
        // The item to show stays in memory too.
        if (spill && spill->store(item, layout) && !keep) {
            layout = ItemLayout();
            spilled_[item] = 1;
        }
    }
    // Painting a laid-out item needs no DOM, and the book's documents together take megabytes:
    // only the shown item's stays.
    if (!keep) {
        book.releaseDom(item);
    }
}

void RendererImpl::awaitItem(std::uint32_t item) {
    if (!pass_ || item >= pass_->cacheKeys.size()) {
        return;
    }
    LayoutPass& pass = *pass_;
    char waiting = 0;
    if (pass.progress[item].compare_exchange_strong(waiting, 1)) {
        // No thread has come to it yet: the reader is ahead of the pool.
        layOutItem(pass, item, text_, true);
        return;
    }
    std::unique_lock<std::mutex> lock(pass.mutex);
    pass.itemDone.wait(lock, [&] { return pass.progress[item].load() == 2; });
}

bool RendererImpl::itemReady(std::uint32_t item) const {
    return !pass_ || (item < pass_->cacheKeys.size() && pass_->progress[item].load() == 2);
}

void RendererImpl::stopBackground() {
    if (!pass_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pass_->mutex);
        pass_->cancel = true;
    }
    pass_->itemDone.notify_all();
    if (pass_->thread.joinable()) {
        pass_->thread.join();
    }
    pass_.reset();
}

void RendererImpl::finishLayout() {
    LayoutPass& pass = *pass_;
    if (pass.thread.joinable()) {
        pass.thread.join();
    }
    // A face that only a document's own <style> declares is known now: what was laid out
    // without it is laid out again, none of it taken from the cache. The reader's place is
    // kept.
    if (!pass.outOfMemory.load() && registerBookFonts()) {
        invalidateLayout();
        ignoreCachedLayouts_ = true;
        return;
    }
    countPages();
    if (pass.useCache && !pass.outOfMemory.load()) {
        StoreCachedScreenCounts(pass.countsKey, screenCounts_);
    }
    if (pass.laidOut.load()) {
        if (pass.useCache) {
            TrimLayoutCache();
        }
        // The layout threads shaped and freed far more than they kept: give those pages back.
        // (Layouts read from the cache leave nothing behind: no need.)
        trimHeap();
    }
    const bool outOfMemory = pass.outOfMemory.load();
    // What the engine leaves out of the book is worth a note, never a failure.
    for (const std::string& warning : pass.book.styles().takeWarnings()) {
        core_->reportError(warning);
    }
    pass_.reset();
    if (outOfMemory) {
        client_->reportRenderError("E_LAYOUT_OUT_OF_MEMORY laying out the book ran out of memory");
    }
    client_->reportPageCountChange();
}

}  // namespace engine
