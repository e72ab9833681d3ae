// The wrapper driving the real engine with tiny books: opening, paging, bookmarks, link taps,
// the user style sheet as the engine sees it, painted pixels and render errors.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/dib_surface.h"
#include "host/document_host.h"
#include "host/quillet.h"
#include "host/reader_settings.h"
#include "host/reader_settings_keys.h"
#include "host/render_error_notice.h"
#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/engine/epub_builder.h"
#include "tests/host/notice_window.h"
#include "tests/host/trace_capture.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;

// Each paragraph holds 80 words whose prefix carries the paragraph's index, e.g. Paragraphs(2,
// "b") passes "b0w" and then "b1w" to Words.
std::string Paragraphs(int count, const std::string& prefix) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "<p>" + enginetest::Words(80, prefix + std::to_string(i) + "w") + "</p>";
    }
    return body;
}

struct LinkBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The first box of each link on the current screen, read through the engine's interface.
std::vector<LinkBox> LinkBoxes(EngineRenderer* renderer) {
    // Exactly one entry per link, so indices line up with the engine's link indices; a link with
    // no range or no boxes keeps an all-zero box.
    std::vector<LinkBox> boxes;
    for (int i = 0; i < renderer->getLinkCount(); ++i) {
        EngineLocation* begin = nullptr;
        EngineLocation* end = nullptr;
        EngineLocation* target = nullptr;
        renderer->getLinkInfo(i, &begin, &end, &target);
        LinkBox box;
        if (begin && end) {
            EngineRange* range = renderer->createRange(begin, end);
            if (range && range->getBoxCount() > 0) {
                // A null matrix asks for untransformed boxes.
                range->getBox(0, &box.xMin, &box.yMin, &box.xMax, &box.yMax, nullptr);
            }
            if (range) {
                range->release();
            }
        }
        // Every range and location obtained is released here so the engine gets back each object
        // it handed out.
        for (EngineLocation* location : {begin, end, target}) {
            if (location) {
                location->release();
            }
        }
        boxes.push_back(box);
    }
    return boxes;
}

// Members are built in declaration order, so reader_ exists before window_ copies its handle; the
// destructor body closes the wrapper before any member is torn down.
class QuilletEngineTest : public ::testing::Test {
protected:
    QuilletEngineTest() { hosttest::ClearTrace(); }
    ~QuilletEngineTest() override {
        wrapper_.close();
        ReaderSettings::DeleteInstance();
    }

    std::string WriteBook(const std::string& name,
                          const std::vector<enginetest::Chapter>& chapters) {
        // Every book lands in the same Books folder, which is also where the user style sheet is
        // checked below.
        const std::string path = hosttest::TestDataHome() + "/Books/" + name;
        EXPECT_TRUE(platform::WriteFileAtomically(path, enginetest::BuildBook(chapters)));
        return path;
    }
    std::string ThreeChapterBook() {
        return WriteBook("9780000000001.epub", {{"OEBPS/c1.xhtml", Paragraphs(12, "a")},
                                                {"OEBPS/c2.xhtml", Paragraphs(8, "b")},
                                                {"OEBPS/c3.xhtml", Paragraphs(3, "c")}});
    }
    // Opens as the reader does once the book has loaded.
    bool OpenAsTheReader(const std::string& path, int fontSizeIndex = 2) {
        if (!wrapper_.openFile(path.c_str())) {
            return false;
        }
        // Passing the notice window lets layout-done and render-error notices reach reader_.
        wrapper_.applyUserStyleSheet(window_);
        wrapper_.setViewport(kWidth, kHeight);
        EXPECT_TRUE(surface_.create(kWidth, kHeight));
        wrapper_.setFontSizeIndex(fontSizeIndex);
        // Success needs a known page count, so a book that opens but never lays out still fails
        // here.
        return Pages() > 0;
    }
    // The page count, once the layout behind the first screen has told the window it is known.
    int Pages() {
        int pages = 0;
        // Stops with 0 once there is no host or renderer to wait for; otherwise each pass blocks
        // until the next layout-done notice, then asks again.
        while (wrapper_.host() && wrapper_.host()->renderer() &&
               (pages = wrapper_.getPageCount()) == 0) {
            reader_.AwaitLayoutDone();
        }
        return pages;
    }
    const unsigned char* PaintedPixel(int x, int y) {
        surface_.lock();
        wrapper_.paint(surface_);
        surface_.unlock();
        // Three bytes per pixel within each stride-sized row, e.g. (479, 799) is at 799 * stride +
        // 1437.
        return surface_.pixels() + y * surface_.stride() + x * 3;
    }
    // Naming a theme is what makes the stored colours count; the page-colour test deletes
    // ThemeName to return to the defaults.
    static void StoreTheme(DWORD text, DWORD page) {
        RegistrySetString(HKEY_CURRENT_USER, kReaderThemesKey, L"ThemeName", L"Day");
        RegistrySetDWORD(HKEY_CURRENT_USER, kReaderThemesKey, L"TextColour", text);
        RegistrySetDWORD(HKEY_CURRENT_USER, kReaderThemesKey, L"PageColour", page);
    }
    platform::ScopedMemoryRegistry registry_;
    emh::Quillet wrapper_;
    emh::DibSurface surface_;
    hosttest::NoticeWindow reader_;
    HWND window_ = reader_.hwnd();
};

TEST_F(QuilletEngineTest, PagesToTheEndAndEveryBookmarkComesBackToItsPage) {
    ASSERT_TRUE(OpenAsTheReader(ThreeChapterBook()));
    const int pages = Pages();
    // The three chapters of 12, 8 and 3 paragraphs at 480x800 are expected to fill at least four
    // screens.
    ASSERT_GE(pages, 4);
    // The first screen has nothing before it.
    EXPECT_FALSE(wrapper_.previousScreen());
    std::vector<std::pair<int, std::string>> seen;
    do {
        seen.emplace_back(wrapper_.getCurrentPage(), wrapper_.getBookmark());
    } while (wrapper_.nextScreen());
    ASSERT_EQ(static_cast<int>(seen.size()), pages);
    for (int i = 0; i < pages; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].first, i + 1);
    }
    // rfind with position 0 only tests for a prefix, so the bookmark must begin with the chapter
    // path.
    EXPECT_EQ(seen.front().second.rfind("OEBPS/c1.xhtml", 0), 0u) << seen.front().second;
    EXPECT_EQ(seen.back().second.rfind("OEBPS/c3.xhtml", 0), 0u) << seen.back().second;
    for (const auto& [page, bookmark] : seen) {
        wrapper_.goToBookmark(bookmark.c_str());
        EXPECT_EQ(wrapper_.getCurrentPage(), page) << bookmark;
    }
    // Page jumps are 0-based; past the end nothing moves.
    wrapper_.goToPage(1);
    EXPECT_EQ(wrapper_.getCurrentPage(), 2);
    wrapper_.goToPage(pages);
    EXPECT_EQ(wrapper_.getCurrentPage(), 2);

    // Reopened, the stored text of a page brings the reader back to it.
    const auto& [page, bookmark] = seen[seen.size() / 2];
    // Reopening on the same wrapper rebuilds the layout, so the bookmark comes back from a fresh
    // engine.
    ASSERT_TRUE(OpenAsTheReader(hosttest::TestDataHome() + "/Books/9780000000001.epub"));
    wrapper_.goToBookmark(bookmark.c_str());
    EXPECT_EQ(wrapper_.getCurrentPage(), page);
    EXPECT_EQ(wrapper_.getBookmark(), bookmark);
}

// A book never read has an empty position: it opens at the beginning, with no warning.
TEST_F(QuilletEngineTest, AnEmptyBookmarkOpensAtTheBeginningSilently) {
    ASSERT_TRUE(OpenAsTheReader(ThreeChapterBook()));
    wrapper_.nextScreen();
    // Cleared after paging so only the two bookmark jumps can leave warnings.
    hosttest::ClearTrace();
    wrapper_.goToBookmark("");
    EXPECT_EQ(wrapper_.getCurrentPage(), 2);  // left where it was
    wrapper_.goToBookmark("OEBPS/nowhere.xhtml");
    EXPECT_EQ(wrapper_.getCurrentPage(), 2);
    std::vector<std::string> warnings;
    for (const std::string& line : hosttest::TraceLines()) {
        if (line.rfind("emh::Host::reportDocumentError ", 0) == 0) {
            warnings.push_back(line);
        }
    }
    // Only the unknown text is warned about.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("W_PKG_BKMK_INVALID "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" OEBPS/nowhere.xhtml"), std::string::npos) << warnings[0];
}

TEST_F(QuilletEngineTest, OpeningFailuresAnswerFalse) {
    EXPECT_FALSE(wrapper_.openFile((hosttest::TestDataHome() + "/Books/missing.epub").c_str()));
    const std::vector<std::string> lines = hosttest::TraceLines();
    ASSERT_GE(lines.size(), 2u);
    // The fixture cleared the trace, so the second line after the failed open must be the host's
    // error report.
    EXPECT_EQ(lines[1].rfind("emh::Host::reportError ", 0), 0u) << lines[1];
    // After a failed open the wrapper answers neutral values instead of the last book's.
    EXPECT_EQ(wrapper_.getPageCount(), 0);
    EXPECT_EQ(wrapper_.getBookmark(), "");

    const std::string notABook = hosttest::TestDataHome() + "/Books/notabook.epub";
    ASSERT_TRUE(platform::WriteFileAtomically(notABook, "this is no zip"));
    EXPECT_FALSE(wrapper_.openFile(notABook.c_str()));
    const std::string text = hosttest::TestDataHome() + "/Books/plain.txt";
    ASSERT_TRUE(platform::WriteFileAtomically(text, "plain text"));
    EXPECT_FALSE(wrapper_.openFile(text.c_str()));  // no provider for its type
}

TEST_F(QuilletEngineTest, ATapInsideALinkFollowsItAndOnItsEdgeDoesNot) {
    const std::string path =
        WriteBook("9780000000002.epub", {{"OEBPS/c1.xhtml",
                                          "<p><a href=\"c2.xhtml\">Next chapter</a></p>"
                                          "<p><a href=\"http://example.com/\">Outside</a></p>" +
                                              Paragraphs(1, "a")},
                                         {"OEBPS/c2.xhtml", Paragraphs(2, "b")}});
    ASSERT_TRUE(OpenAsTheReader(path));
    const std::vector<LinkBox> boxes = LinkBoxes(wrapper_.host()->renderer());
    ASSERT_EQ(boxes.size(), 2u);
    const LinkBox& inside = boxes[0];
    // The link must be wider than 4 so that xMin + 2 lies inside it.
    ASSERT_GT(inside.xMax - inside.xMin, 4);
    const int y = static_cast<int>((inside.yMin + inside.yMax) / 2);

    // A tap exactly on the left edge counts as outside the link.
    EXPECT_FALSE(wrapper_.followLinkAt(static_cast<int>(inside.xMin), y));  // on the edge
    EXPECT_EQ(wrapper_.getCurrentPage(), 1);
    // The link out of the book has no target in the book: not followed.
    const LinkBox& outside = boxes[1];
    EXPECT_FALSE(wrapper_.followLinkAt(static_cast<int>((outside.xMin + outside.xMax) / 2),
                                       static_cast<int>((outside.yMin + outside.yMax) / 2)));
    EXPECT_EQ(wrapper_.getCurrentPage(), 1);

    // Two pixels in from the edge is inside, and the chapter link leads to the next page.
    EXPECT_TRUE(wrapper_.followLinkAt(static_cast<int>(inside.xMin) + 2, y));
    EXPECT_EQ(wrapper_.getCurrentPage(), 2);
    EXPECT_EQ(wrapper_.getBookmark().rfind("OEBPS/c2.xhtml", 0), 0u) << wrapper_.getBookmark();
}

TEST_F(QuilletEngineTest, TheThemesPageColourReachesThePaintedBytes) {
    const std::string path = ThreeChapterBook();
    ReaderSettings::GetInstance();  // the defaults
    StoreTheme(0x00000000, 0x00123456);
    ASSERT_TRUE(OpenAsTheReader(path));
    // A stored theme points the host at the Books folder, where the sheet is written.
    EXPECT_EQ(wrapper_.host()->resourceFolder().str(), hosttest::TestDataHome() + "/Books/");
    EXPECT_EQ(wrapper_.host()->notifyWindow(), window_);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}}) {
        const unsigned char* pixel = PaintedPixel(x, y);
        // The page colour's low byte lands first: 0x00123456 paints bytes 0x56, 0x34, 0x12.
        EXPECT_EQ(pixel[0], 0x56);  // blue first
        EXPECT_EQ(pixel[1], 0x34);
        EXPECT_EQ(pixel[2], 0x12);
    }

    // Back at the defaults, the old sheet stays on disk but the engine no longer finds it.
    RegistryDeleteValue(HKEY_CURRENT_USER, kReaderThemesKey, L"ThemeName");
    ASSERT_TRUE(OpenAsTheReader(path));
    EXPECT_TRUE(platform::FileExists(hosttest::TestDataHome() + "/Books/userStyle.css"));
    EXPECT_FALSE(wrapper_.host()->resourceFolder().isNull());
    // Without a theme the resource folder is an empty, non-null string, and the page paints white.
    EXPECT_EQ(wrapper_.host()->resourceFolder().str(), "");
    const unsigned char* pixel = PaintedPixel(0, 0);
    EXPECT_EQ(pixel[0], 0xFF);
    EXPECT_EQ(pixel[1], 0xFF);
    EXPECT_EQ(pixel[2], 0xFF);
}

TEST_F(QuilletEngineTest, TheSheetIsRegeneratedAtEachOpening) {
    const std::string path = ThreeChapterBook();
    const std::string sheet = hosttest::TestDataHome() + "/Books/userStyle.css";
    ReaderSettings& settings = *ReaderSettings::GetInstance();
    std::vector<int> pageCounts;
    for (int lineSpacing : {0, 3}) {
        settings.SetLineSpacing(lineSpacing);
        // Font size index 0 keeps pages small, so only the line spacing changes the page count.
        ASSERT_TRUE(OpenAsTheReader(path, 0));
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(sheet, text));
        // Line spacing 0 writes 80% and 3 writes 180%; the sheet is rewritten at each opening.
        EXPECT_EQ(text, lineSpacing == 0 ? "p {  line-height:80%; }" : "p {  line-height:180%; }");
        pageCounts.push_back(wrapper_.getPageCount());
    }
    // Taller lines at 180% fit fewer per screen, so the second opening must count more pages.
    EXPECT_LT(pageCounts[0], pageCounts[1]);  // the engine read each sheet
}

TEST_F(QuilletEngineTest, AFailedPaintPostsOneRenderErrorNotice) {
    ASSERT_TRUE(OpenAsTheReader(ThreeChapterBook()));
    EngineRenderer* renderer = wrapper_.host()->renderer();
    // A rectangle larger than the surface: the surface refuses its pixels.
    renderer->paint(0, 0, kWidth + 8, kHeight, &surface_);
    renderer->paint(0, 0, kWidth + 8, kHeight, &surface_);
    // Two failed paints post only one notice, while the trace records both failures.
    EXPECT_EQ(reader_.TakeNotices(), 1);
    int errorLines = 0;
    for (const std::string& line : hosttest::TraceLines()) {
        errorLines += line.rfind("state == dpdoc::LS_ERROR file:///", 0) == 0;
    }
    EXPECT_EQ(errorLines, 2);
    // A paint of the whole surface is fine again.
    PaintedPixel(0, 0);
    // A paint that fits the surface posts no further notice.
    EXPECT_EQ(reader_.TakeNotices(), 0);
}

}  // namespace
