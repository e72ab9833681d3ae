// SVG pictures that would cost too much to draw: counted on their markup, refused with a warning
// before librsvg (or the document's parser, for an SVG page) reads them, and keeping their place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout_cache.h"
#include "engine/svg_cost.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

// The URL under which Show registers the built book.
const char kUrl[] = "file:///books/svg.epub";
// The screen that Show paints. The deep-nesting case measures its "screen's box" against these
// numbers.
constexpr int kWidth = 300, kHeight = 400;

// The prolog goes before the root, which lets a case put a DOCTYPE with entities there. The root
// is always 120 × 60.
std::string Svg(const std::string& content, const std::string& prolog = "") {
    return prolog + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">" +
           content + "</svg>";
}

std::string Repeat(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Elements nested `depth` deep under the root.
std::string Nested(std::size_t depth) {
    // Wrapping in g elements adds one level each. Counted with the root and the rect, Nested(3)
    // comes to a depth of 5.
    return Repeat("<g opacity=\"0.9\">", depth) + "<rect width=\"9\" height=\"9\"/>" +
           Repeat("</g>", depth);
}

// The root counts as an element. So kMaxSvgElements − 1 rects reach the bound exactly, and one
// more rect passes it.
TEST(SvgCostTest, ElementsEntitiesAndNestingAreCountedOnTheMarkup) {
    const std::string rect = "<rect width=\"1\" height=\"1\"/>";
    struct Case {
        const char* name;
        std::string svg;
        int width, height;  // the box drawn into
        bool tooCostly;
    };
    const std::vector<Case> cases = {
        {"at the bound", Svg(Repeat(rect, engine::kMaxSvgElements - 1)), 120, 60, false},
        {"one past it", Svg(Repeat(rect, engine::kMaxSvgElements)), 120, 60, true},
        {"markup in comments, CDATA and attribute values is not counted",
         Svg("<!--" + Repeat(rect, engine::kMaxSvgElements) + "--><style><![CDATA[" +
             Repeat(rect, engine::kMaxSvgElements) + "]]></style><text title=\"" +
             Repeat("a/>b", engine::kMaxSvgElements) + "\">x</text>"),
         120, 60, false},
        {"an editor's entities naming namespaces",
         Svg("", "<!DOCTYPE svg [<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">]>"), 120, 60,
         false},
        {"an entity making elements", Svg("&e;&e;", "<!DOCTYPE svg [<!ENTITY e \"<g><g/></g>\">]>"),
         120, 60, true},
        {"entities nesting others",
         Svg("&b;", "<!DOCTYPE svg [<!ENTITY a \"lol\"><!ENTITY b '&a;&a;'>]>"), 120, 60, true},
        {"deep nesting in a small box", Svg(Nested(700)), 120, 60, false},
        {"deep nesting in a screen's box", Svg(Nested(700)), 300, 400, true},
        {"deep nesting when only its size is read", Svg(Nested(700)), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::SvgTooCostly(c.svg, c.width, c.height), c.tooCostly);
    }
    EXPECT_EQ(engine::CountSvgMarkup(Svg(Nested(3))).depth, 5u);
}

// The prolog and the root's start tag are kept as written, even with a prefixed name and a ">"
// inside a quoted attribute. The children are dropped, and the root is closed by its own name. A
// root that is already empty comes back unchanged.
TEST(SvgCostTest, TheRootAloneStandsForARefusedPicture) {
    EXPECT_EQ(
        engine::SvgWithoutContent("<?xml version=\"1.0\"?>\n<svg:svg a=\"x>\"><g/></svg:svg>"),
        "<?xml version=\"1.0\"?>\n<svg:svg a=\"x>\"></svg:svg>");
    EXPECT_EQ(engine::SvgWithoutContent("<svg width=\"3\"/>"), "<svg width=\"3\"/>");
}

class SvgCostBookTest : public testing::Test {
protected:
    // Points the layout cache at this test's temporary folder. TearDown clears it so that later
    // tests are not sent there.
    void SetUp() override { engine::SetLayoutCacheFolder(folder.path()); }
    void TearDown() override { engine::SetLayoutCacheFolder(""); }

    tqtest::TempFolder folder;
};

// What Show collects from one painted first screen.
struct Shown {
    double pages = 0;
    int frame = 0;  // pixels of a missing picture's grey frame on the first screen
    std::vector<std::string> errors;

    bool warned(const std::string& start) const {
        for (const std::string& error : errors) {
            // rfind with position 0 is a prefix test. It lets a test name only the start of a
            // warning, such as "data:" for inline SVG.
            if (error.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

// Opens the book at a 16px font size on a 300 × 400 viewport and paints the whole first screen. It
// then counts the pixels whose three bytes are all 0xBF, the grey of a missing picture's frame.
Shown Show(const std::string& book) {
    Shown shown;
    tqrender::SimpleHost host;
    host.addResource(kUrl, "application/epub+zip", book);
    EXPECT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(kWidth, kHeight, true);
    shown.pages = host.document()->getPageCount();
    tqrender::BgrSurface surface(kWidth, kHeight);
    host.renderer()->paint(0, 0, kWidth, kHeight, &surface);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = surface.pixel(x, y);
            shown.frame += p[0] == 0xBF && p[1] == 0xBF && p[2] == 0xBF;
        }
    }
    shown.errors = host.documentErrors;
    return shown;
}

// kMaxSvgElements + 1 rects, plus the root, is past the bound. The static string is built once and
// shared by both book tests.
const std::string& Flood() {
    static const std::string flood =
        Repeat("<rect width=\"1\" height=\"1\"/>", engine::kMaxSvgElements + 1);
    return flood;
}

TEST_F(SvgCostBookTest, APictureOrInlineSvgPastTheBoundKeepsItsFrameAndWarns) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::pair<std::string, std::string>> files;
        const char* warning;
    };
    // Each warning reads "W_IMAGE_TOO_COMPLEX", then the chapter, then the picture. Inline SVG is
    // named by a data: URL, which is why only its prefix is matched.
    const std::vector<Case> cases = {
        {"a picture",
         "<p><img src=\"p.svg\" width=\"120\" height=\"60\" alt=\"A map\"/></p>",
         {{"OEBPS/p.svg", Svg(Flood())}},
         "W_IMAGE_TOO_COMPLEX OEBPS/c1.xhtml OEBPS/p.svg"},
        {"inline", "<p>" + Svg(Flood()) + "</p>", {}, "W_IMAGE_TOO_COMPLEX OEBPS/c1.xhtml data:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = Show(enginetest::BuildBook({{"OEBPS/c1.xhtml", c.body}}, c.files));
        EXPECT_EQ(shown.pages, 1.0);
        // More than 100 frame pixels shows that the refused picture still takes up its box.
        EXPECT_GT(shown.frame, 100) << "the picture's frame is drawn";
        EXPECT_TRUE(shown.warned(c.warning));
    }
}

TEST_F(SvgCostBookTest, AnSvgPagePastTheBoundIsAnEmptyPageAndWarns) {
    // The SVG is its own spine item, placed before the chapter. Both warning fields name page.svg,
    // because the page is also the picture.
    const Shown shown = Show(enginetest::BuildEpub(
        {.manifest = {{"s", "page.svg", "image/svg+xml"},
                      {"c", "c.xhtml", "application/xhtml+xml"}},
         .spine = {{"s"}, {"c"}},
         .files = {{"OEBPS/page.svg", "<?xml version=\"1.0\"?>" + Svg(Flood())},
                   {"OEBPS/c.xhtml", enginetest::Xhtml("<p>After</p>")}}}));
    EXPECT_EQ(shown.pages, 2.0) << "the page keeps its place before the chapter";
    EXPECT_TRUE(shown.warned("W_IMAGE_TOO_COMPLEX OEBPS/page.svg OEBPS/page.svg"));
}

}  // namespace
