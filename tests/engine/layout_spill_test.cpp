// Layouts of items not on show wait in a private file: they come back as they went, from any
// thread, and a book read through them pages exactly as one held in memory.

#include "engine/layout_spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/layout_cache.h"
#include "engine/layout_serializer.h"
#include "platform/base/files.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

engine::ItemLayout Layout(std::uint32_t seed) {
    engine::ItemLayout layout;
    layout.fonts.push_back({});
    layout.blocks.push_back({});
    layout.blocks[0].text = "block " + std::to_string(seed);
    layout.blocks[0].lineCount = 1;
    layout.lines.push_back({});
    layout.lines[0].endByte = static_cast<std::uint32_t>(layout.blocks[0].text.size());
    layout.screens.push_back({0, 1, 0});
    layout.glyphFonts.push_back("Serif 16");
    for (std::uint32_t i = 0; i < seed; ++i) {
        layout.glyphs.push_back({static_cast<std::uint16_t>(i), static_cast<std::int16_t>(i)});
    }
    layout.glyphRuns.push_back({});
    layout.glyphRuns[0].count = seed;
    layout.lines[0].runCount = 1;
    return layout;
}

TEST(LayoutSpill, LargeLayoutsAreWrittenAsTheyAreSerializedAndComeBackWhole) {
    tqtest::TempFolder folder;
    engine::LayoutSpill spill(folder.path());
    ASSERT_TRUE(spill.usable());
    // Over the size written whole (16 MB of glyphs), between two small ones.
    const engine::ItemLayout large = Layout(4u << 20);
    ASSERT_GT(engine::LayoutSizeEstimate(large), 8u << 20);
    EXPECT_TRUE(spill.store(0, Layout(5)));
    EXPECT_TRUE(spill.store(1, large));
    EXPECT_TRUE(spill.store(2, Layout(7)));
    const std::string expected = engine::SerializeLayout(large);
    std::string pieces;
    std::size_t count = 0;
    EXPECT_TRUE(engine::SerializeLayout(large, [&](std::string_view piece) {
        pieces += piece;
        ++count;
        return true;
    }));
    EXPECT_EQ(pieces, expected);
    EXPECT_GT(count, 1u);
    for (std::uint32_t item = 0; item < 3; ++item) {
        auto back = spill.load(item);
        ASSERT_TRUE(back) << item;
        EXPECT_EQ(engine::SerializeLayout(*back),
                  item == 1 ? expected : engine::SerializeLayout(Layout(item == 0 ? 5 : 7)));
    }
    // A layout larger than a quarter of the cache is not cached: it would push out the rest.
    const std::string previousFolder = engine::LayoutCacheFolder();
    engine::SetLayoutCacheFolder(folder.path() + "/cache");
    engine::SetLayoutCacheLimit(64ull << 20);
    const std::string key(32, 'a');
    engine::StoreCachedLayout(key, large);
    EXPECT_FALSE(engine::LoadCachedLayout(key));
    engine::StoreCachedLayout(key, Layout(9));
    EXPECT_TRUE(engine::LoadCachedLayout(key));
    engine::SetLayoutCacheLimit(96ull << 20);
    engine::SetLayoutCacheFolder(previousFolder);
}

TEST(LayoutSpill, LayoutsComeBackAsTheyWentFromAnyThread) {
    tqtest::TempFolder folder;
    engine::LayoutSpill spill(folder.path());
    ASSERT_TRUE(spill.usable());
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&spill, t] {
            for (std::uint32_t item = t; item < 40; item += 4) {
                EXPECT_TRUE(spill.store(item, Layout(item * 10)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::uint32_t item = 0; item < 40; ++item) {
        auto back = spill.load(item);
        ASSERT_TRUE(back);
        EXPECT_EQ(engine::SerializeLayout(*back), engine::SerializeLayout(Layout(item * 10)));
    }
    // Stored again (a new layout of the item): the newer one comes back.
    ASSERT_TRUE(spill.store(3, Layout(7)));
    EXPECT_EQ(spill.load(3)->glyphs.size(), 7u);
    EXPECT_FALSE(spill.has(40));
    EXPECT_FALSE(spill.load(40));
    // Nothing is left in the folder: the file has no name.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(LayoutSpill, LayoutsWrittenAsideComeBackAndTheirOtherWriteIsNeverLost) {
    tqtest::TempFolder folder;
    std::mutex mutex;
    std::vector<std::uint32_t> cached;  // what `also` saw, by glyph count
    auto cache = [&](const engine::ItemLayout& layout) {
        std::lock_guard lock(mutex);
        cached.push_back(static_cast<std::uint32_t>(layout.glyphs.size()));
    };
    {
        engine::LayoutSpill spill(folder.path());
        std::vector<std::thread> threads;
        for (std::uint32_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (std::uint32_t item = t; item < 40; item += 4) {
                    engine::ItemLayout layout = Layout(item * 10);
                    EXPECT_TRUE(spill.storeLater(item, layout, cache));
                    EXPECT_TRUE(layout.glyphs.empty());  // taken
                    EXPECT_TRUE(spill.has(item));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // A load waits for the write.
        for (std::uint32_t item = 0; item < 40; ++item) {
            auto back = spill.load(item);
            ASSERT_TRUE(back) << item;
            EXPECT_EQ(engine::SerializeLayout(*back), engine::SerializeLayout(Layout(item * 10)));
        }
        // A later layout of an item wins over one still waiting, however each was stored.
        for (int round = 0; round < 20; ++round) {
            engine::ItemLayout older = Layout(500), newer = Layout(7), newest = Layout(9);
            ASSERT_TRUE(spill.storeLater(1, older));
            ASSERT_TRUE(spill.store(1, newer));
            EXPECT_EQ(spill.load(1)->glyphs.size(), 7u);
            ASSERT_TRUE(spill.storeLater(1, newer));
            ASSERT_TRUE(spill.storeLater(1, newest));
            EXPECT_EQ(spill.load(1)->glyphs.size(), 9u);
        }
        {
            std::lock_guard lock(mutex);
            cached.clear();
        }
        for (std::uint32_t item = 0; item < 40; ++item) {
            engine::ItemLayout layout = Layout(item * 10);
            ASSERT_TRUE(spill.storeLater(item, layout, cache));
        }
        for (std::uint32_t item = 0; item < 40; ++item) {
            ASSERT_TRUE(spill.load(item));
        }
        // Closed with writes still waiting: the spill's are dropped, the others done.
        for (std::uint32_t item = 40; item < 200; ++item) {
            engine::ItemLayout layout = Layout(item);
            ASSERT_TRUE(spill.storeLater(item, layout, cache));
        }
    }
    std::sort(cached.begin(), cached.end());
    std::vector<std::uint32_t> expected;
    for (std::uint32_t item = 0; item < 40; ++item) {
        expected.push_back(item * 10);
    }
    for (std::uint32_t item = 40; item < 200; ++item) {
        expected.push_back(item);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cached, expected);
}

TEST(LayoutSpill, ALayoutLargerThanAPieceIsReadAPieceAtATime) {
    engine::ItemLayout big = Layout(150000);  // 600 KB of glyphs
    big.blocks[0].text.append(100000, 'x');   // a text longer than a piece
    big.lines[0].endByte = static_cast<std::uint32_t>(big.blocks[0].text.size());
    const std::string bytes = engine::SerializeLayout(big);
    std::size_t at = 0, calls = 0;
    auto source = [&](char* to, std::size_t n) {
        ++calls;
        if (n > bytes.size() - at) {
            return false;
        }
        std::memcpy(to, bytes.data() + at, n);
        at += n;
        return true;
    };
    auto back = engine::DeserializeLayout(bytes.size(), source);
    ASSERT_TRUE(back);
    EXPECT_EQ(engine::SerializeLayout(*back), bytes);
    EXPECT_GT(calls, 2u);
    // Fewer bytes than the layout needs, or a source that fails on the way: nothing comes back.
    at = 0;
    EXPECT_FALSE(engine::DeserializeLayout(bytes.size() - 1, source));
    at = bytes.size() / 2;
    EXPECT_FALSE(engine::DeserializeLayout(bytes.size(), source));

    tqtest::TempFolder folder;
    engine::LayoutSpill spill(folder.path());
    ASSERT_TRUE(spill.store(1, big));
    back = spill.load(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(engine::SerializeLayout(*back), bytes);
}

// Every screen's location, paging forwards, then backwards, then jumping to each page.
std::vector<std::string> Walk(const std::string& book) {
    tqrender::SimpleHost host;
    host.addResource("file:///books/spill.epub", "application/epub+zip", book);
    EXPECT_TRUE(host.open("file:///books/spill.epub"));
    EngineRenderer* renderer = host.renderer();
    renderer->setViewport(300, 400, true);
    tqrender::BgrSurface surface(300, 400);
    std::vector<std::string> seen;
    auto look = [&] {
        renderer->paint(0, 0, 300, 400, &surface);
        EngineLocation* here = renderer->getCurrentLocation();
        seen.push_back(std::string(here->getBookmark().utf8()) + " @" +
                       std::to_string(here->getPagePosition()));
        here->release();
    };
    look();
    while (renderer->nextScreen()) {
        look();
    }
    while (renderer->previousScreen()) {
        look();
    }
    const double pages = host.document()->getPageCount();
    for (double page = pages - 1; page >= 0; page -= 3) {
        EngineLocation* location = host.document()->getLocationFromPagePosition(page);
        EXPECT_TRUE(location && renderer->navigateToLocation(location));
        location->release();
        look();
    }
    EXPECT_TRUE(host.renderErrors.empty());
    return seen;
}

TEST(LayoutSpill, ABookReadThroughTheFileShowsWhatOneInMemoryShows) {
    std::vector<enginetest::Chapter> chapters;
    for (int i = 0; i < 5; ++i) {
        std::string body;
        for (int p = 0; p < 4 + i * 3; ++p) {
            body += "<p>" + enginetest::Words(40, "c" + std::to_string(i) + "w") + "</p>";
        }
        chapters.push_back({"OEBPS/c" + std::to_string(i) + ".xhtml", body});
    }
    const std::string book = enginetest::BuildBook(chapters);
    const std::vector<std::string> spilled = Walk(book);
    ASSERT_GT(spilled.size(), 20u);
    // Opened again: the layouts come from the layout cache, and go back to it when not shown.
    EXPECT_EQ(Walk(book), spilled);

    // No folder can hold the file (a file stands where the folder would be): every layout stays
    // in memory.
    tqtest::TempFolder folder;
    const std::string blocked = folder.path() + "/file";
    ASSERT_TRUE(platform::WriteFileAtomically(blocked, "x"));
    const std::string previousFolder = engine::LayoutCacheFolder();
    engine::SetLayoutCacheFolder(blocked + "/cache");
    ASSERT_FALSE(engine::LayoutSpill(blocked + "/cache").usable());
    const std::vector<std::string> inMemory = Walk(book);
    engine::SetLayoutCacheFolder(previousFolder);
    EXPECT_EQ(spilled, inMemory);
}

}  // namespace
