// Laying out the whole book: the content area, the keys of the layout cache, the order of the
// items, reading what the cache holds, laying out the rest on the pool's threads and taking
// the result as the renderer's layout.

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <numeric>
#include <optional>

#include "engine/content_hash.h"
#include "engine/font_recipe.h"
#include "engine/image_cache.h"
#include "engine/layout_builder.h"
#include "engine/layout_cache.h"
#include "engine/layout_pool.h"
#include "engine/layout_serializer.h"
#include "engine/layout_spill.h"
#include "engine/renderer_impl.h"
#include "engine/style.h"

namespace engine {

// What one layout of the book gathers before it becomes the renderer's.
struct RendererImpl::LayoutPass {
    explicit LayoutPass(const Book& b) : book(b) {}

    const Book& book;
    double dpi = 96;
    float em = 0;
    const StyleSheet* userSheet = nullptr;
    LayoutParams params;

    bool useCache = false;
    ContentHash layoutKey;
    std::vector<std::string> cacheKeys;
    std::string countsKey;
    // Every item's screen count from the cache: the layouts themselves are read when needed.
    std::optional<std::vector<std::uint32_t>> counts;

    std::vector<ItemLayout> items;
    // 0: read from the cache; 1: still to lay out (not in the cache); 2: laid out in this pass.
    std::vector<char> state;
    std::atomic<bool> laidOut{false};
    std::unique_ptr<LayoutSpill> spill;
    std::vector<char> spilled;
    std::vector<std::uint32_t> madeCounts;
    Position shownAnchor;
    std::uint32_t shownItem = 0;
    // Positions of the items in the order they are laid out.
    std::vector<std::size_t> order;
    std::vector<DecodedPicture> shownPictures;
};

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
    if (layoutValid_) {
        return true;
    }
    if (!core_->book || viewportWidth_ < 1 || viewportHeight_ < 1) {
        return false;
    }
    if (core_->client && !core_->client->mayContinueProcessing(dpdoc::PK_LAYOUT)) {
        return false;
    }
    LayoutPass pass(*core_->book);
    placeContent(pass);
    keyLayouts(pass);
    readScreenCounts(pass);
    orderItems(pass);
    try {
        readCachedLayouts(pass);
        layOutMissing(pass);
    } catch (const std::bad_alloc&) {
        // Calls into the engine never throw: without memory for the layout nothing shows.
        client_->reportRenderError("E_LAYOUT_OUT_OF_MEMORY laying out the book ran out of memory");
        return false;
    }
    adoptLayouts(pass);
    return true;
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
    pass.items.resize(book.itemCount());
    pass.cacheKeys.resize(pass.items.size());
    for (std::size_t index = 0; pass.useCache && index < pass.items.size(); ++index) {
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
    if (pass.useCache && !readAllLayouts_) {
        pass.counts = LoadCachedScreenCounts(pass.countsKey);
        if (pass.counts && pass.counts->size() != pass.items.size()) {
            pass.counts.reset();
        }
        // Nothing to lay out: the canvas is made meanwhile (made beside a layout, it would add
        // to the layout's peak).
        if (pass.counts) {
            prepareCanvas(static_cast<int>(viewportWidth_), static_cast<int>(viewportHeight_));
        }
    }
    readAllLayouts_ = false;
}

void RendererImpl::orderItems(LayoutPass& pass) {
    const std::size_t count = pass.items.size();
    pass.state.assign(count, 1);
    // A book's layouts take megabytes and one item is shown at a time: each layout made goes to
    // a spill file as soon as it is made, and only the item to be shown stays in memory.
    pass.spilled.assign(count, 0);
    pass.madeCounts.assign(count, 0);
    pass.shownAnchor = anchorWithin(static_cast<std::uint32_t>(count));
    pass.shownItem = pass.shownAnchor.item;
    // The longest documents first, so that the threads finish together.
    std::vector<std::uint64_t> sizes(count);
    for (std::size_t i = 0; i < count; ++i) {
        sizes[i] = pass.book.itemSize(static_cast<std::uint32_t>(i));
    }
    pass.order.resize(count);
    std::iota(pass.order.begin(), pass.order.end(), std::size_t{0});
    std::stable_sort(pass.order.begin(), pass.order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    // Except the item on show, which goes first: the pictures of the screen to be painted are
    // decoded while the other threads lay out the rest.
    if (!pass.order.empty()) {
        auto shown = std::find(pass.order.begin(), pass.order.end(), pass.shownItem);
        std::rotate(pass.order.begin(), shown, shown + 1);
    }
}

void RendererImpl::readCachedLayouts(LayoutPass& pass) {
    if (pass.counts) {
        std::fill(pass.state.begin(), pass.state.end(), 0);
    } else if (pass.useCache) {
        LayoutPool::Instance().run(
            pass.items.size(),
            [&](std::size_t index, TextContext&) {
                if (auto cached = LoadCachedLayout(pass.cacheKeys[index])) {
                    pass.items[index] = std::move(*cached);
                    pass.state[index] = 0;
                }
            },
            text_);
    }
}

void RendererImpl::layOutMissing(LayoutPass& pass) {
    if (std::find(pass.state.begin(), pass.state.end(), 1) == pass.state.end()) {
        return;
    }
    // Fonts the book embeds are known once the sheets naming them are read: those of the first
    // document now (most books share their sheets), the others after the layout, which is then
    // made again. (Layouts from the cache need them only when painted.)
    const Book& book = pass.book;
    if (book.itemCount() > 0) {
        book.styles().sheetsFor(book.itemPath(0), *book.dom(0));
    }
    registerBookFonts();
    if (!spillFailed_) {
        pass.spill = std::make_unique<LayoutSpill>(LayoutCacheFolder());
        if (!pass.spill->usable()) {
            pass.spill.reset();
        }
    }
    layOutItems(pass, 1);
    if (registerBookFonts()) {
        layOutItems(pass, 2);
    }
}

void RendererImpl::layOutItems(LayoutPass& pass, char which) {
    const Book& book = pass.book;
    LayoutPool::Instance().run(
        pass.items.size(),
        [&](std::size_t position, TextContext& context) {
            const std::size_t index = pass.order[position];
            if (pass.state[index] != which) {
                return;
            }
            auto item = static_cast<std::uint32_t>(index);
            ImageSizer sizer = [&book, item](const std::string& src) {
                return book.imageSize(item, src);
            };
            const std::shared_ptr<const Dom> held = book.dom(item);
            const Dom& dom = *held;
            const std::vector<const StyleSheet*> sheets =
                book.styles().sheetsFor(book.itemPath(item), dom);
            const auto width = static_cast<float>(viewportWidth_);
            const auto height = static_cast<float>(viewportHeight_);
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
            ItemLayout& layout = pass.items[index];
            layout = LayoutItem(context, dom, resolver, sizer, params);
            layout.bookFontFaces = fontFaces;
            layout.contentLeft = static_cast<float>(box.left);
            layout.contentTop = static_cast<float>(box.top);
            layout.contentWidth = params.contentWidth;
            layout.contentHeight = params.contentHeight;
            pass.state[index] = 2;
            pass.laidOut = true;
            pass.madeCounts[index] = static_cast<std::uint32_t>(layout.screens.size());
            pass.spilled[index] = 0;
            if (item == pass.shownItem) {
                pass.shownPictures =
                    decodeScreenPictures(item, layout, ScreenOf(layout, pass.shownAnchor));
            }
            if (item != pass.shownItem && pass.spill &&
                LayoutSizeEstimate(layout) > kWriteAsideAbove) {
                // Both writes on the spill's own thread (the layout cache's is made whatever
                // happens to the renderer).
                std::function<void(const ItemLayout&)> cache;
                if (pass.useCache) {
                    cache = [key = pass.cacheKeys[index]](const ItemLayout& made) {
                        StoreCachedLayout(key, made);
                    };
                }
                if (pass.spill->storeLater(item, layout, std::move(cache))) {
                    pass.spilled[index] = 1;
                }
            }
            if (!pass.spilled[index]) {
                if (pass.useCache) {
                    StoreCachedLayout(pass.cacheKeys[index], layout);
                }
                // The shown item stays in memory too.
                if (pass.spill && pass.spill->store(item, layout) && item != pass.shownItem) {
                    layout = ItemLayout();
                    pass.spilled[index] = 1;
                }
            }
            // Painting a laid-out item needs no DOM, and the book's documents together take
            // megabytes: only the shown item's stays.
            if (item != pass.shownItem) {
                book.releaseDom(item);
            }
        },
        text_);
}

void RendererImpl::adoptLayouts(LayoutPass& pass) {
    if (!pass.shownPictures.empty()) {
        if (!images_) {
            images_ = std::make_unique<ImageCache>();
        }
        for (DecodedPicture& picture : pass.shownPictures) {
            images_->put(picture.key, picture.surface.release());
        }
    }
    items_ = std::move(pass.items);
    spill_ = std::move(pass.spill);
    spilled_ = std::move(pass.spilled);
    if (pass.counts) {
        pendingLayouts_ = pass.cacheKeys;
        cachedLayouts_ = std::move(pass.cacheKeys);
        screenCounts_ = std::move(*pass.counts);
    } else {
        cachedLayouts_.clear();
        pendingLayouts_.assign(items_.size(), std::string());
        screenCounts_.resize(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            screenCounts_[i] = spilled_[i] ? pass.madeCounts[i]
                                           : static_cast<std::uint32_t>(items_[i].screens.size());
        }
        if (pass.useCache) {
            StoreCachedScreenCounts(pass.countsKey, screenCounts_);
        }
    }
    // The fonts this layout was painted with before, made again without Pango or fontconfig.
    fontRecipesKey_.clear();
    if (pass.useCache) {
        fontRecipesKey_ = ContentHash(pass.layoutKey).field(std::string_view("font recipes")).hex();
        std::optional<std::string> kept = LoadCachedRecord(fontRecipesKey_, kFontRecipesTag);
        std::optional<FontRecipes> recipes = kept ? ReadFontRecipes(*kept) : std::nullopt;
        fonts_.useRecipes(recipes ? std::move(*recipes) : FontRecipes(), core_->contentIdentity);
    }
    if (pass.laidOut) {
        if (pass.useCache) {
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
        fontsChecked_[i] = pass.state[i] == 2;
    }
    screenValid_ = false;
    // What the engine leaves out of the book is worth a note, never a failure.
    for (const std::string& warning : pass.book.styles().takeWarnings()) {
        core_->reportError(warning);
    }
    client_->reportPageCountChange();
}

}  // namespace engine
