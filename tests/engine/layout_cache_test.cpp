// The layout cache on disk: a book opened again takes its layouts from it; any change of what
// a layout depends on lays the book out again; damaged files are never trusted; the folder
// stays within its bound.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/font_recipe.h"
#include "engine/layout_cache.h"
#include "engine/layout_serializer.h"
#include "platform/base/files.h"
#include "platform/base/version.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

using enginetest::Words;

std::string Book(const std::string& extra = "", const std::string& secondWord = "Two") {
    std::string body;
    for (int i = 0; i < 12; ++i) {
        body += "<p>" + Words(30) + extra + "</p>";
    }
    return enginetest::BuildBook(
        {{"OEBPS/c1.xhtml", body}, {"OEBPS/c2.xhtml", "<p>" + secondWord + "</p>"}});
}

// The tag of a small record's payload (after the 16-byte header): "SCR1" for a book's screen
// counts, "FRC1" for the recipes of its fonts, "FSS1" for the installed font set's stamp; empty
// for an item's layout.
std::string RecordTag(const std::filesystem::path& path) {
    std::string bytes;
    if (!platform::ReadWholeFile(path.string(), bytes) || bytes.size() < 20) {
        return "";
    }
    const std::string tag = bytes.substr(16, 4);
    return tag == "SCR1" || tag == "FRC1" || tag == "FSS1" ? tag : "";
}

// Keys of the item layouts in the folder (or, given a tag, of the records with that tag); the
// screen-count files are removed when asked.
std::vector<std::string> CacheKeys(const std::string& folder, bool removeCounts = false,
                                   const std::string& tag = "") {
    std::vector<std::string> keys;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".layout") {
            continue;
        }
        const std::string found = RecordTag(entry.path());
        if (found == "SCR1" && removeCounts) {
            std::filesystem::remove(entry.path());
        } else if (found == tag) {
            keys.push_back(entry.path().stem().string());
        }
    }
    return keys;
}

// What a file takes on the disk.
std::uint64_t Allocated(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

std::size_t FileCount(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

struct Open {
    std::string url = "file:///books/cached.epub";
    std::string bytes = Book();
    std::string file;  // when set, the book is opened from this file (mapped) instead
    double width = 300, height = 400, fontSize = 16;
    std::string userSheet;

    // Opens the book in `host` at this size; whether it opened.
    bool in(tqrender::SimpleHost& host) const {
        if (file.empty()) {
            host.addResource(url, "application/epub+zip", bytes);
        }
        if (!userSheet.empty()) {
            host.setUserStyleSheet(userSheet);
        }
        if (!(file.empty() ? host.open(url) : host.openFile(file))) {
            return false;
        }
        host.renderer()->setFontSize(fontSize);
        host.renderer()->setViewport(width, height, true);
        return true;
    }
};

double PageCount(const Open& open) {
    tqrender::SimpleHost host;
    EXPECT_TRUE(open.in(host));
    double pages = host.document()->getPageCount();
    tqrender::BgrSurface surface(static_cast<int>(open.width), static_cast<int>(open.height));
    host.renderer()->paint(0, 0, static_cast<int>(open.width), static_cast<int>(open.height),
                           &surface);
    EXPECT_TRUE(host.renderErrors.empty());
    return pages;
}

class LayoutCacheTest : public testing::Test {
protected:
    void SetUp() override {
        previousFolder = engine::LayoutCacheFolder();
        engine::SetLayoutCacheFolder(folder.path() + "/LayoutCache");
    }
    void TearDown() override {
        engine::SetLayoutCacheFolder(previousFolder);
        engine::SetLayoutCacheLimit(96ull << 20);
        engine::SetLayoutCacheFileLimit(20000);
        engine::OverrideInstalledFontSetIdentity(std::nullopt);
    }
    std::string cacheFolder() const { return folder.path() + "/LayoutCache"; }

    // Rewrites every cached layout with one screen per line: a reopen that shows that many
    // pages read its layouts from the cache. (The screen counts go: the next open reads every
    // layout and writes them again.)
    double PlantOneLinePerScreen() {
        double pages = 0;
        for (const std::string& key : CacheKeys(cacheFolder(), true)) {
            auto item = engine::LoadCachedLayout(key);
            EXPECT_TRUE(item);
            item->screens.clear();
            for (std::uint32_t line = 0; line < item->lines.size(); ++line) {
                item->screens.push_back({line, line + 1, item->lines[line].top});
            }
            if (item->screens.empty()) {
                item->screens.push_back({});
            }
            pages += static_cast<double>(item->screens.size());
            engine::StoreCachedLayout(key, *item);
        }
        return pages;
    }

    tqtest::TempFolder folder;
    std::string previousFolder;
};

TEST_F(LayoutCacheTest, ReopeningUsesTheCacheAndEveryKeyInvalidatesIt) {
    const Open base;
    const double pages = PageCount(base);
    ASSERT_GT(pages, 2);
    EXPECT_EQ(CacheKeys(cacheFolder()).size(), 2u);
    const double planted = PlantOneLinePerScreen();
    ASSERT_GT(planted, pages);
    EXPECT_EQ(PageCount(base), planted);
    EXPECT_EQ(PageCount(base), planted);  // from the screen counts, layouts read when shown

    Open otherPath = base;  // the same bytes under another name
    otherPath.url = "file:///books/copy.epub";
    EXPECT_EQ(PageCount(otherPath), planted);
    {
        SCOPED_TRACE("the same bytes in a file, written again");
        Open inFile = base;
        inFile.file = folder.path() + "/book.epub";
        for (int write = 0; write < 2; ++write) {
            std::filesystem::remove(inFile.file);
            ASSERT_TRUE(platform::WriteFileAtomically(inFile.file, base.bytes));
            EXPECT_EQ(PageCount(inFile), planted);
        }
    }
    {
        SCOPED_TRACE("one document's letters changed, the book's size the same");
        Open changed = base;
        changed.bytes = Book("", "Tow");
        ASSERT_EQ(changed.bytes.size(), base.bytes.size());
        EXPECT_NE(PageCount(changed), planted);
    }

    const std::vector<std::pair<const char*, std::function<void(Open&)>>> changes = {
        {"book content", [](Open& o) { o.bytes = Book(" more"); }},
        {"viewport", [](Open& o) { o.width = 320; }},
        {"font size", [](Open& o) { o.fontSize = 17; }},
        {"user style sheet", [](Open& o) { o.userSheet = "p { margin: 0 }"; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Open changed = base;
        change(changed);
        EXPECT_NE(PageCount(changed), planted);
    }
    {
        SCOPED_TRACE("engine version");
        platform::ScopedVersionBlock version(platform::VersionBlock{{9, 9, 9, 9}});
        EXPECT_EQ(PageCount(base), pages);
    }
    {
        SCOPED_TRACE("installed fonts");
        engine::OverrideInstalledFontSetIdentity("another font set");
        EXPECT_EQ(PageCount(base), pages);
        engine::OverrideInstalledFontSetIdentity(std::nullopt);
    }
    EXPECT_EQ(PageCount(base), planted);  // the original entries are still there
}

TEST_F(LayoutCacheTest, AReopenPlacesEachItemWhereItsLayoutSays) {
    // Each document's @page rules place its screens: a reopen takes the place from the item's
    // layout without reading the document's sheets, and a layout that says otherwise shows.
    Open base;
    base.bytes = enginetest::BuildBook(
        {{"OEBPS/c1.xhtml",
          "<style>@page { margin: 5px }</style><p style=\"margin: 0\">" + Words(10) + "</p>"}});
    auto firstInkRow = [&] {
        tqrender::SimpleHost host;
        EXPECT_TRUE(base.in(host));
        tqrender::BgrSurface surface(300, 400);
        host.renderer()->paint(0, 0, 300, 400, &surface);
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 300; ++x) {
                if (surface.pixel(x, y)[0] < 0xF0) {
                    return y;
                }
            }
        }
        return -1;
    };
    const int top = firstInkRow();
    ASSERT_GE(top, 5);
    ASSERT_LT(top, 15);
    EXPECT_EQ(firstInkRow(), top);  // from the cache
    const std::vector<std::string> keys = CacheKeys(cacheFolder());
    ASSERT_EQ(keys.size(), 1u);
    auto layout = engine::LoadCachedLayout(keys[0]);
    ASSERT_TRUE(layout);
    EXPECT_FLOAT_EQ(layout->contentLeft, 5);
    EXPECT_FLOAT_EQ(layout->contentTop, 5);
    EXPECT_FLOAT_EQ(layout->contentWidth, 290);
    layout->contentTop += 150;
    engine::StoreCachedLayout(keys[0], *layout);
    EXPECT_EQ(firstInkRow(), top + 150);
}

TEST_F(LayoutCacheTest, ARecordComesBackUnderItsOwnTagOnly) {
    const std::string key(32, 'c');
    const std::string path = cacheFolder() + "/" + key + ".layout";
    engine::StoreCachedRecord(key, "TST1", std::string("a\0b", 3));
    EXPECT_EQ(engine::LoadCachedRecord(key, "TST1"), std::string("a\0b", 3));
    EXPECT_EQ(RecordTag(path), "");
    EXPECT_FALSE(engine::LoadCachedRecord(key, "TST"));  // not a tag
    EXPECT_FALSE(engine::LoadCachedRecord(key, "TST2"));
    EXPECT_FALSE(platform::FileExists(path));  // another kind under this key: not trusted

    engine::StoreCachedRecord(key, "TST1", "");
    EXPECT_EQ(engine::LoadCachedRecord(key, "TST1"), "");
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    bytes.back() ^= 0x01;  // the tag: the checksum covers it
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
    EXPECT_FALSE(engine::LoadCachedRecord(key, "TST1"));
    EXPECT_FALSE(platform::FileExists(path));

    engine::SetLayoutCacheLimit(0);
    engine::StoreCachedRecord(key, "TST1", "off");
    EXPECT_FALSE(platform::FileExists(path));
}

// The last screen as painted: the first open lays the book out, the next ones read it back.
std::vector<unsigned char> LastScreen(const Open& open) {
    tqrender::SimpleHost host;
    EXPECT_TRUE(open.in(host));
    const double pages = host.document()->getPageCount();
    EngineLocation* last = host.document()->getLocationFromPagePosition(pages - 1);
    EXPECT_NE(last, nullptr);
    if (last) {
        host.renderer()->navigateToLocation(last);
        last->release();
    }
    tqrender::BgrSurface surface(static_cast<int>(open.width), static_cast<int>(open.height));
    host.renderer()->paint(0, 0, static_cast<int>(open.width), static_cast<int>(open.height),
                           &surface);
    EXPECT_TRUE(host.renderErrors.empty());
    return surface.bytes();
}

TEST_F(LayoutCacheTest, AReopenPaintsTheScreenAsTheFirstOpenDid) {
    const Open base;
    const std::vector<unsigned char> first = LastScreen(base);
    EXPECT_FALSE(CacheKeys(cacheFolder()).empty());
    EXPECT_TRUE(LastScreen(base) == first);
    EXPECT_TRUE(LastScreen(base) == first);
}

// A reopen paints with the fonts the first open's paint loaded, made from their recipes; a
// recipe whose font file changed since is not used.
TEST_F(LayoutCacheTest, AReopenPaintsWithTheRecipesOfTheFontsPaintedBefore) {
    const Open base;
    const std::vector<unsigned char> first = LastScreen(base);
    const std::vector<std::string> keys = CacheKeys(cacheFolder(), false, "FRC1");
    ASSERT_EQ(keys.size(), 1u);
    auto rewrite = [&](const std::function<void(engine::FontRecipe&)>& change) {
        std::optional<std::string> kept =
            engine::LoadCachedRecord(keys[0], engine::kFontRecipesTag);
        ASSERT_TRUE(kept);
        std::optional<engine::FontRecipes> recipes = engine::ReadFontRecipes(*kept);
        ASSERT_TRUE(recipes);
        ASSERT_FALSE(recipes->empty());
        for (auto& [description, recipe] : *recipes) {
            change(recipe);
        }
        engine::StoreCachedRecord(keys[0], engine::kFontRecipesTag,
                                  engine::WriteFontRecipes(*recipes));
    };
    // Glyphs a quarter larger: the recipes made the fonts.
    rewrite([](engine::FontRecipe& recipe) {
        recipe.fontMatrix[0] *= 1.25;
        recipe.fontMatrix[3] *= 1.25;
    });
    EXPECT_FALSE(LastScreen(base) == first);
    // Those recipes' files "changed": the fonts come through Pango again and new recipes are
    // kept.
    rewrite([](engine::FontRecipe& recipe) { recipe.fileSize += 1; });
    EXPECT_TRUE(LastScreen(base) == first);
    rewrite([](engine::FontRecipe&) {});
    EXPECT_TRUE(LastScreen(base) == first);
}

TEST_F(LayoutCacheTest, DamagedFilesAreRemovedAndLaidOutAgain) {
    const Open base;
    const double pages = PageCount(base);
    PlantOneLinePerScreen();
    std::vector<std::string> keys = CacheKeys(cacheFolder());
    ASSERT_EQ(keys.size(), 2u);
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        {"one byte changed", [](std::string& b) { b[b.size() - 9] ^= 0x40; }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"not a cache file", [](std::string& b) { b = "garbage"; }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        PlantOneLinePerScreen();
        for (const std::string& key : keys) {
            std::string path = cacheFolder() + "/" + key + ".layout";
            std::string bytes;
            ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
            damage(bytes);
            ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
            EXPECT_FALSE(engine::LoadCachedLayout(key));
            EXPECT_FALSE(platform::FileExists(path));  // removed, not trusted
            ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
        }
        EXPECT_EQ(PageCount(base), pages);
        for (const std::string& key : keys) {
            EXPECT_TRUE(engine::LoadCachedLayout(key));  // stored again, sound
        }
    }
}

TEST_F(LayoutCacheTest, ALayoutLostBehindTheScreenCountsIsMadeAgain) {
    const Open base;
    const double pages = PageCount(base);
    ASSERT_EQ(PageCount(base), pages);  // the screen counts are there now
    for (const std::string& key : CacheKeys(cacheFolder())) {
        std::string path = cacheFolder() + "/" + key + ".layout";
        std::string bytes;
        ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
        bytes[bytes.size() / 2] ^= 0x01;
        ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
    }
    tqrender::SimpleHost host;
    ASSERT_TRUE(base.in(host));
    EXPECT_EQ(host.document()->getPageCount(), pages);
    // The last page: its item's layout is read now, found damaged, and made again.
    EngineLocation* last = host.document()->getLocationFromPagePosition(pages - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(host.renderer()->navigateToLocation(last));
    last->release();
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    EXPECT_EQ(host.document()->getPageCount(), pages);
    EXPECT_TRUE(host.renderErrors.empty());
    for (const std::string& key : CacheKeys(cacheFolder())) {
        EXPECT_TRUE(engine::LoadCachedLayout(key));
    }
}

TEST_F(LayoutCacheTest, TheFolderKeepsToItsBoundDroppingTheLeastRecentlyUsed) {
    PageCount(Open{});
    std::vector<std::string> keys = CacheKeys(cacheFolder(), true);
    ASSERT_EQ(keys.size(), 2u);
    auto item = engine::LoadCachedLayout(keys[0]);
    ASSERT_TRUE(item);
    const std::uint64_t size = Allocated(cacheFolder() + "/" + keys[0] + ".layout");
    // Nothing else in the folder (the book's small records too).
    std::filesystem::remove_all(cacheFolder());
    // Five copies of one layout, used in turn a second apart.
    std::vector<std::string> copies;
    for (int i = 0; i < 5; ++i) {
        std::string key(32, 'a');
        key[31] = static_cast<char>('0' + i);
        engine::StoreCachedLayout(key, *item);
        std::string path = cacheFolder() + "/" + key + ".layout";
        struct utimbuf times {
            1000000 + i, 1000000 + i
        };
        utime(path.c_str(), &times);
        copies.push_back(key);
    }
    // Using the oldest makes it the most recent.
    EXPECT_TRUE(engine::LoadCachedLayout(copies[0]));
    engine::SetLayoutCacheLimit(size * 3 + size / 2);
    engine::TrimLayoutCache();
    std::vector<std::string> left = CacheKeys(cacheFolder());
    EXPECT_EQ(left.size(), 3u);
    for (const std::string& key : {copies[0], copies[4]}) {
        EXPECT_TRUE(std::find(left.begin(), left.end(), key) != left.end()) << key;
    }
}

TEST_F(LayoutCacheTest, TheFolderIsBoundedByTheBlocksAndTheNumberOfItsFiles) {
    // Small records: a few bytes each, a block each on the disk.
    auto store = [](int count) {
        for (int i = 0; i < count; ++i) {
            std::string key(32, 'b');
            key.replace(24, 8, std::to_string(10000000 + i));
            engine::StoreCachedRecord(key, "TEST", "small");
        }
    };
    store(1);
    const std::uint64_t block =
        Allocated(cacheFolder() + "/" + std::string(24, 'b') + "10000000.layout");
    ASSERT_GT(block, 100u);
    std::filesystem::remove_all(cacheFolder());
    store(5);
    engine::SetLayoutCacheLimit(block * 2 + block / 2);
    engine::TrimLayoutCache();
    EXPECT_EQ(FileCount(cacheFolder()), 2u) << "five files of a few bytes are five blocks";

    engine::SetLayoutCacheLimit(96ull << 20);
    engine::SetLayoutCacheFileLimit(40);
    store(200);
    EXPECT_LE(FileCount(cacheFolder()), 50u) << "trimmed while they are written";
    engine::TrimLayoutCache();
    EXPECT_EQ(FileCount(cacheFolder()), 40u);
}

TEST_F(LayoutCacheTest, ASpineNamingOneChapterOverAndOverIsLaidOutAndKeptOnce) {
    const std::string chapter = "<p>" + Words(30) + "</p>";
    Open once;
    once.bytes = enginetest::BuildBook({{"OEBPS/c1.xhtml", chapter}});
    const double pages = PageCount(once);
    const std::size_t files = FileCount(cacheFolder());
    std::filesystem::remove_all(cacheFolder());

    // The same chapter named 100,000 times.
    once.bytes = enginetest::BuildEpub({.manifest = {{"c", "c1.xhtml", "application/xhtml+xml"}},
                                        .spine = std::vector<enginetest::SpineItem>(100000, {"c"}),
                                        .files = {{"OEBPS/c1.xhtml", enginetest::Xhtml(chapter)}}});
    tqrender::SimpleHost host;
    ASSERT_TRUE(once.in(host));
    EXPECT_EQ(host.document()->getPageCount(), pages);
    tqrender::BgrSurface surface(static_cast<int>(once.width), static_cast<int>(once.height));
    host.renderer()->paint(0, 0, static_cast<int>(once.width), static_cast<int>(once.height),
                           &surface);
    EXPECT_EQ(FileCount(cacheFolder()), files);
    EXPECT_EQ(std::count(host.documentErrors.begin(), host.documentErrors.end(),
                         "W_PKG_SPINE_REPEATED OEBPS/c1.xhtml"),
              1);
    // Its last page's location leads back to it.
    EngineLocation* last = host.document()->getLocationFromPagePosition(pages - 1);
    ASSERT_NE(last, nullptr);
    EngineLocation* again = host.document()->getLocationFromBookmark(last->getBookmark());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<int>(again->getPagePosition()), static_cast<int>(pages - 1));
    again->release();
    last->release();
}

TEST(LayoutSerializerTest, DirectionAlignmentAndSoftHyphensComeBack) {
    engine::ItemLayout item;
    item.fonts.push_back({"serif", 16, false, 400});
    engine::Block block;
    block.text = "a\u00ADb";
    block.rtl = true;
    block.align = engine::TextAlign::End;
    engine::InlineRun run;
    run.end = static_cast<std::uint32_t>(block.text.size());
    run.hyphensNone = true;
    block.runs.push_back(run);
    item.blocks.push_back(block);
    item.screens.push_back({});
    auto read = engine::DeserializeLayout(engine::SerializeLayout(item));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->blocks.size(), 1u);
    EXPECT_TRUE(read->blocks[0].rtl);
    EXPECT_EQ(read->blocks[0].align, engine::TextAlign::End);
    ASSERT_EQ(read->blocks[0].runs.size(), 1u);
    EXPECT_TRUE(read->blocks[0].runs[0].hyphensNone);
}

TEST(LayoutSerializerTest, BorderStylesComeBackAndForgedOnesAreRefused) {
    engine::ItemLayout item;
    item.screens.push_back({});
    engine::BoxDecoration box;
    box.bottom = 10;
    box.width = 10;
    box.borderStyle[0] = engine::BorderStyle::Dotted;
    box.borderStyle[3] = engine::BorderStyle::Outset;
    item.boxes.push_back(box);
    std::string bytes = engine::SerializeLayout(item);
    auto read = engine::DeserializeLayout(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->boxes.size(), 1u);
    EXPECT_EQ(read->boxes[0].borderStyle[0], engine::BorderStyle::Dotted);
    EXPECT_EQ(read->boxes[0].borderStyle[1], engine::BorderStyle::Solid);
    EXPECT_EQ(read->boxes[0].borderStyle[3], engine::BorderStyle::Outset);
    // The one byte holding Outset, turned into a style that does not exist.
    const auto at = bytes.rfind(static_cast<char>(engine::BorderStyle::Outset));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 42;
    EXPECT_FALSE(engine::DeserializeLayout(bytes));
}

// A book's embedded font kept beside its layouts: checked when read, handed over as a file of
// the caller's that outlives the kept one, removed when damaged, and trimmed with the layouts.
TEST_F(LayoutCacheTest, AKeptFontIsCheckedHandedOverAndTrimmedWithTheLayouts) {
    std::string font(40000, '\0');
    for (std::size_t i = 0; i < font.size(); ++i) {
        font[i] = static_cast<char>(i * 7 + i / 251);
    }
    const std::string key(32, 'f');
    const std::string kept = cacheFolder() + "/" + key + ".font";
    const std::string mine = folder.path() + "/mine.font";
    engine::StoreCachedFont(key, font);
    ASSERT_TRUE(engine::LoadCachedFont(key, mine));
    std::filesystem::remove(kept);
    std::string read;
    ASSERT_TRUE(platform::ReadWholeFile(mine, read));
    EXPECT_EQ(read.substr(0, font.size()), font);  // the font's tables, then the trailer
    EXPECT_FALSE(engine::LoadCachedFont(key, mine));

    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        {"one byte of the font changed", [](std::string& b) { b[100] ^= 0x01; }},
        {"trailer cut", [](std::string& b) { b.resize(b.size() - 1); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        engine::StoreCachedFont(key, font);
        std::string bytes;
        ASSERT_TRUE(platform::ReadWholeFile(kept, bytes));
        damage(bytes);
        ASSERT_TRUE(platform::WriteFileAtomically(kept, bytes));
        EXPECT_FALSE(engine::LoadCachedFont(key, mine));
        EXPECT_FALSE(platform::FileExists(kept));  // removed, not trusted
    }

    // Fonts count toward the folder's bound and go, least recently used first.
    engine::StoreCachedFont(key, font);
    struct utimbuf old {
        1000000, 1000000
    };
    utime(kept.c_str(), &old);
    PageCount(Open{});
    engine::SetLayoutCacheLimit(std::filesystem::file_size(kept));
    engine::TrimLayoutCache();
    EXPECT_FALSE(platform::FileExists(kept));
    EXPECT_FALSE(CacheKeys(cacheFolder()).empty());
}

}  // namespace

TEST_F(LayoutCacheTest, ABookDamagedAfterItsLayoutsWereKeptTapsNoLinkOutsideItsDocument) {
    // The key is read from the zip directory: data damaged since (same size, the directory
    // intact) fail their checksum and read as missing, while the layout still comes from the
    // cache. Its links must not name elements the document read now lacks.
    Open base;
    std::string body;
    for (int i = 0; i < 12; ++i) {
        body += "<p><a href=\"c2.xhtml\">" + Words(30) + "</a></p>";
    }
    base.bytes =
        enginetest::BuildBook({{"OEBPS/c1.xhtml", body}, {"OEBPS/c2.xhtml", "<p>Two</p>"}});
    base.file = folder.path() + "/book.epub";
    ASSERT_TRUE(platform::WriteFileAtomically(base.file, base.bytes));
    const double pages = PageCount(base);
    ASSERT_GT(pages, 2);
    std::string damaged = base.bytes;
    const std::size_t name = damaged.find("OEBPS/c1.xhtml");  // its local header's name
    ASSERT_NE(name, std::string::npos);
    damaged[name + 40] ^= 0x55;  // within its data
    ASSERT_TRUE(platform::WriteFileAtomically(base.file, damaged));

    tqrender::SimpleHost host;
    ASSERT_TRUE(base.in(host));
    EXPECT_EQ(host.document()->getPageCount(), pages);
    ASSERT_GT(host.renderer()->getLinkCount(), 0);
    EngineLocation* begin = nullptr;
    EngineLocation* target = nullptr;
    EXPECT_TRUE(host.renderer()->getLinkInfo(0, &begin, nullptr, &target));
    EXPECT_EQ(target, nullptr);
    if (begin) {
        begin->release();
    }
}
