// Pictures in books: from the container, from data URLs and in SVG, scaled to fit the screen
// and painted where the layout put them; broken or forged pictures neither crash nor stop the
// page from painting.

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/book.h"
#include "engine/image_decoder.h"
#include "engine/layout_cache.h"
#include "engine/package.h"
#include "platform/gdi/image_codec.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/solid_image.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

// The layouts these tests make are kept in a folder of their own, not in the data home.
class PrivateLayoutCache : public testing::Environment {
public:
    // Runs once before the first test, so every layout this program saves goes into the temporary
    // folder.
    void SetUp() override { engine::SetLayoutCacheFolder(folder_.path()); }
    // Undone once all tests have run.
    void TearDown() override { engine::SetLayoutCacheFolder(""); }

private:
    // Lives as long as the environment, which gtest owns once it is registered.
    tqtest::TempFolder folder_;
};
// Registering at static initialisation puts the environment in place before `main` runs the tests;
// the pointer is kept only so the call is made.
testing::Environment* const kPrivateLayoutCache =
    testing::AddGlobalTestEnvironment(new PrivateLayoutCache);

// Each test's fresh host registers its book under this one URL.
const char kUrl[] = "file:///books/images.epub";
// The viewport every test sets, and the area `PaintedBox` scans.
constexpr int kWidth = 300, kHeight = 400;

// Splits 0xRRGGBB into its channels, so 0x00C000 gives red 0, green 0xC0 and blue 0. A failed
// encoding fails the test and returns whatever `png` holds.
std::string SolidPng(int width, int height, std::uint32_t rgb) {
    std::string png;
    EXPECT_TRUE(platform::EncodePng(
        tqtest::SolidImage(width, height, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF), false,
        &png));
    return png;
}

// Standard base64 with '=' padding. One byte 0x4D gives n = 0x4D0000, whose first two digits are
// 19 and 16: "TQ==".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char keeps bytes above 0x7F from spreading sign bits through `n`.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        // A missing second or third byte ends the group in '=' instead of a digit.
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Starts inverted, with `right` and `bottom` at -1, so a colour found nowhere leaves `right < 0`,
// the tests' "nothing painted". Bounds are inclusive: pixels 10 to 49 give a width of 40.
struct Box {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The box the pixels of (nearly) that colour cover on the first screen.
Box PaintedBox(tqrender::SimpleHost& host, std::uint32_t rgb) {
    // Paints the renderer's current screen afresh on each call. The surface is stored blue, green,
    // red, so `p[0]` is compared with the low byte of `rgb`.
    tqrender::BgrSurface surface(kWidth, kHeight);
    host.renderer()->paint(0, 0, kWidth, kHeight, &surface);
    Box box;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = surface.pixel(x, y);
            // True when the two levels differ by at most 7, which lets through small rounding in
            // scaling and blending.
            auto near = [](int a, int b) { return a - b < 8 && b - a < 8; };
            if (near(p[0], rgb & 0xFF) && near(p[1], (rgb >> 8) & 0xFF) &&
                near(p[2], (rgb >> 16) & 0xFF)) {
                // Every matching pixel widens the box, so a stray pixel of a similar colour
                // anywhere on screen would enlarge it.
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

struct ImageCase {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> files;
    std::uint32_t color;
    int width, height;  // expected painted size; 0 for "scaled to fit, aspect kept"
    double aspect;      // width / height
};

TEST(ImageTest, PicturesArePaintedAtTheirSizeOrScaledToFit) {
    // A 600 by 800 view box with "meet" keeps the cover's shape, 0.75, whatever box the svg is
    // given.
    const std::string svgCover =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 600 800\" "
        "preserveAspectRatio=\"xMidYMid meet\"><image width=\"600\" height=\"800\" "
        "xlink:href=\"images/cover.png\"/></svg>";
    const std::vector<ImageCase> cases = {
        {"small PNG at its own size",
         "<p><img src=\"images/small.png\" alt=\"\"/></p>",
         {{"OEBPS/images/small.png", SolidPng(40, 20, 0xFF0000)}},
         0xFF0000,
         40,
         20,
         2.0},
        {"wide PNG scaled to the content width",
         "<p>Before</p><div><img src=\"images/wide.png\"/></div>",
         {{"OEBPS/images/wide.png", SolidPng(1000, 500, 0xFF0000)}},
         0xFF0000,
         0,
         0,
         2.0},
        {"data URL",
         "<p><img src=\"data:image/png;base64," + Base64(SolidPng(30, 30, 0x0000FF)) + "\"/></p>",
         {},
         0x0000FF,
         30,
         30,
         1.0},
        {"SVG cover page wrapping one picture, never split",
         svgCover,
         {{"OEBPS/images/cover.png", SolidPng(600, 800, 0x00C000)}},
         0x00C000,
         0,
         0,
         0.75},
        {"SVG file",
         "<p><img src=\"pic.svg\"/></p>",
         {{"OEBPS/pic.svg",
           "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" "
           "height=\"25\"><rect width=\"50\" height=\"25\" fill=\"#0000ff\"/></svg>"}},
         0x0000FF,
         50,
         25,
         2.0},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        tqrender::SimpleHost host;
        std::vector<std::pair<std::string, std::string>> files = c.files;
        host.addResource(kUrl, "application/epub+zip",
                         enginetest::BuildBook({{"OEBPS/c1.xhtml", c.body}}, files));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        Box box = PaintedBox(host, c.color);
        // `right` stays -1 unless some pixel matched the colour.
        ASSERT_GE(box.right, 0) << "nothing painted";
        if (c.width > 0) {
            EXPECT_EQ(box.width(), c.width);
            EXPECT_EQ(box.height(), c.height);
        } else {
            // Fitted pictures must be smaller than the screen both ways yet cover more than a
            // quarter of it, 30000 of its 120000 pixels, and keep their shape to within 0.03.
            EXPECT_LT(box.width(), kWidth);
            EXPECT_LT(box.height(), kHeight);
            EXPECT_GT(box.width() * box.height(), kWidth * kHeight / 4) << "scaled too far";
            EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), c.aspect, 0.03);
        }
        // Every case fits one page, the cover included.
        EXPECT_EQ(host.document()->getPageCount(), 1.0);
        EXPECT_TRUE(host.renderErrors.empty());
    }
}

// A reader shown the first screen before the rest is laid out has the pictures near the top of
// that item decoded while its text waits for fonts: every screen paints as a client that waits
// for the whole layout has it, a picture placed high in the flow but pushed to the next screen
// included, and an unreadable one warns once.
TEST(ImageTest, PicturesDecodedBesideTheFirstScreensLayoutPaintAsWhenPainted) {
    struct Case {
        const char* name;
        std::string body;
        // How many W_IMAGE reports the book must raise, the same with and without the background
        // layout.
        std::size_t warnings;
    };
    const std::vector<Case> cases = {
        {"a cover, an unreadable picture and an SVG on the first screen",
         "<div><img src=\"images/cover.png\" alt=\"\"/></div>"
         "<p><img src=\"gone.png\" alt=\"Gone\"/> <img src=\"pic.svg\"/></p>"
         "<div><img src=\"images/tall.png\"/></div><p>" +
             enginetest::Words(200, "w") + "</p><p><img src=\"images/late.png\"/></p>",
         1},
        {"text on the first screen, its picture pushed to the second",
         "<p>" + enginetest::Words(120, "t") + "</p><div><img src=\"images/tall.png\"/></div><p>" +
             enginetest::Words(100, "w") + "</p>",
         0},
    };
    // Opens the book with `backgroundLayout` set as asked, paints every screen in turn and returns
    // each one's bytes. Warnings about pictures are added to `warnings`.
    auto screens = [](const std::string& book, bool background,
                      std::vector<std::string>& warnings) {
        tqrender::SimpleHost host;
        host.backgroundLayout = background;
        host.addResource(kUrl, "application/epub+zip", book);
        EXPECT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        std::vector<std::vector<unsigned char>> painted;
        tqrender::BgrSurface surface(kWidth, kHeight);
        // Do-while, so the first screen is painted before the renderer is asked for another.
        do {
            host.renderer()->paint(0, 0, kWidth, kHeight, &surface);
            painted.push_back(surface.bytes());
        } while (host.renderer()->nextScreen());
        for (const std::string& error : host.documentErrors) {
            if (error.find("W_IMAGE") != std::string::npos) {
                warnings.push_back(error);
            }
        }
        EXPECT_TRUE(host.renderErrors.empty());
        return painted;
    };
    // Laid out afresh each time: the second opening would read the first one's layouts.
    const std::uint64_t cacheLimit = engine::LayoutCacheLimit();
    // Restored after the cases, so later tests run with the limit they had before.
    engine::SetLayoutCacheLimit(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second document gives each book a last screen of plain text after the first item's
        // pictures and words.
        const std::string book = enginetest::BuildBook(
            {{"OEBPS/c1.xhtml", c.body},
             {"OEBPS/c2.xhtml", "<p>" + enginetest::Words(50, "x") + "</p>"}},
            {{"OEBPS/images/cover.png", SolidPng(600, 300, 0x00C000)},
             {"OEBPS/images/tall.png", SolidPng(200, 360, 0xC00000)},
             {"OEBPS/images/late.png", SolidPng(80, 40, 0x0000C0)},
             {"OEBPS/pic.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"25\"><rect "
              "width=\"50\" height=\"25\" fill=\"#ff00ff\"/></svg>"}});
        std::vector<std::string> wholeWarnings, besideWarnings;
        const auto whole = screens(book, false, wholeWarnings);
        const auto beside = screens(book, true, besideWarnings);
        // At least three screens, so screens laid out after the first one are compared too.
        ASSERT_GE(whole.size(), 3u);
        ASSERT_EQ(beside.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // Byte for byte: the same pictures and text at the same pixels.
            EXPECT_TRUE(beside[i] == whole[i]) << "screen " << i;
        }
        // The same warnings, in the same order, whichever way the item was laid out.
        EXPECT_EQ(besideWarnings, wholeWarnings);
        EXPECT_EQ(wholeWarnings.size(), c.warnings);
    }
    engine::SetLayoutCacheLimit(cacheLimit);
}

// A screen makes only the fonts its text uses (a picture's page makes none): the screen painted
// after it shows its text in every font it names, as when it is the first one painted.
TEST(ImageTest, TheScreenAfterAPicturesPageShowsEveryFontOfItsText) {
    const std::string book = enginetest::BuildBook(
        {{"OEBPS/c1.xhtml",
          "<div><img src=\"tall.png\"/></div><p>Plain <i>italic</i> <b>bold</b> "
          "<code>mono</code> " +
              enginetest::Words(30, "w") + "</p>"}},
        {{"OEBPS/tall.png", SolidPng(300, 500, 0x00C000)}});
    // Both hosts open the same book with the same font size and viewport, so they differ only in
    // which screens they paint.
    auto open = [&](tqrender::SimpleHost& host) {
        host.addResource(kUrl, "application/epub+zip", book);
        EXPECT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
    };
    tqrender::BgrSurface surface(kWidth, kHeight);
    // This host paints the picture's screen first, then the text screen.
    tqrender::SimpleHost afterPicture;
    open(afterPicture);
    afterPicture.renderer()->paint(0, 0, kWidth, kHeight, &surface);
    ASSERT_TRUE(afterPicture.renderer()->nextScreen());
    afterPicture.renderer()->paint(0, 0, kWidth, kHeight, &surface);
    const std::vector<unsigned char> text = surface.bytes();
    // This host skips painting the picture's screen, so the text screen is the first one it
    // paints.
    tqrender::SimpleHost first;
    open(first);
    ASSERT_TRUE(first.renderer()->nextScreen());
    first.renderer()->paint(0, 0, kWidth, kHeight, &surface);
    // The same surface is reused, so this compares the second host's paint of that screen with the
    // first host's.
    EXPECT_TRUE(text == surface.bytes());
    // Bytes below 96 count as ink. More than 500 of them show the screens are not equal just
    // because both are blank.
    const auto dark =
        std::count_if(text.begin(), text.end(), [](unsigned char b) { return b < 96; });
    EXPECT_GT(dark, 500) << "the text is drawn";
}

// Pictures and SVG documents of the spine are pages of their own: the picture scaled to the
// screen's content box (up or down), keeping its shape and centred. A picture used to show as
// its XHTML description, and an SVG page stood at its own size in the top left corner.
TEST(ImageTest, PictureAndSvgPagesAreScaledToTheScreen) {
    // A blue rectangle filling the whole svg, whose size comes only from `size`.
    auto svg = [](const std::string& size) {
        return "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" " + size +
               "><rect width=\"100%\" height=\"100%\" fill=\"#0000FF\"/></svg>";
    };
    const std::string description = enginetest::Xhtml("<p>A blue picture</p>");
    struct Case {
        const char* name;
        std::vector<enginetest::ManifestItem> manifest;  // the spine shows the item "s"
        std::vector<std::pair<std::string, std::string>> files;
        std::uint32_t color;
        double aspect;
        bool tall;  // fills the content box's height rather than its width
    };
    // The expected shapes follow the sizes: 200 by 200 gives 1, a view box of 100 by 50 gives 2,
    // 50 by 200 gives 0.25, and the PNGs give 60/80 and 40/20. The 40 by 20 PNG must grow to fill
    // the width.
    const Case cases[] = {
        {"a 200x200 px SVG page",
         {{"s", "page.svg", "image/svg+xml"}},
         {{"OEBPS/page.svg", svg("width=\"200px\" height=\"200px\"")}},
         0x0000FF,
         1.0,
         false},
        {"an SVG page sized by its view box alone",
         {{"s", "page.svg", "image/svg+xml"}},
         {{"OEBPS/page.svg", svg("viewBox=\"0 0 100 50\"")}},
         0x0000FF,
         2.0,
         false},
        {"a tall SVG page",
         {{"s", "page.svg", "image/svg+xml"}},
         {{"OEBPS/page.svg", svg("width=\"50\" height=\"200\"")}},
         0x0000FF,
         0.25,
         true},
        {"a PNG whose fallback is its description",
         {{"s", "images/page 1.png", "image/png", "d"}, {"d", "d.xhtml", "application/xhtml+xml"}},
         {{"OEBPS/images/page 1.png", SolidPng(60, 80, 0xFF0000)}, {"OEBPS/d.xhtml", description}},
         0xFF0000,
         0.75,
         true},
        {"a PNG with no fallback",
         {{"s", "wide.png", "image/png"}},
         {{"OEBPS/wide.png", SolidPng(40, 20, 0x00C000)}},
         0x00C000,
         2.0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqrender::SimpleHost host;
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildEpub({.manifest = c.manifest, .spine = {{"s"}}, .files = c.files}));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        EXPECT_EQ(host.document()->getPageCount(), 1.0);
        const Box box = PaintedBox(host, c.color);
        ASSERT_GE(box.right, 0) << "nothing painted";
        // The content box is 276x384 within the engine's margins of 12 and 8 pixels.
        if (c.tall) {
            // Tall pages must fill most of the 384-pixel height and wide ones most of the
            // 276-pixel width.
            EXPECT_GT(box.height(), 350);
        } else {
            EXPECT_GT(box.width(), 270);
        }
        EXPECT_LE(box.width(), 276);
        EXPECT_LE(box.height(), 384);
        EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), c.aspect, 0.03);
        // Equal margins to within 2 pixels. A 96-pixel picture from column 102 to 197 leaves 102
        // columns on each side of the 300.
        EXPECT_NEAR(box.left, kWidth - 1 - box.right, 2) << "centred";
        // The picture starts no higher than the top margin.
        EXPECT_GE(box.top, 8);
        EXPECT_TRUE(host.renderErrors.empty());
    }
}

// Opens a book of one document plus `files` in a fresh host and returns the first screen's box for
// `color`. Only the box outlives the host.
Box PaintBook(const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& files, std::uint32_t color) {
    tqrender::SimpleHost host;
    host.addResource(kUrl, "application/epub+zip",
                     enginetest::BuildBook({{"OEBPS/c1.xhtml", body}}, files));
    EXPECT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(kWidth, kHeight, true);
    return PaintedBox(host, color);
}

TEST(ImageTest, TheBooksSizesAndFloatsPlaceThePicture) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"OEBPS/small.png", SolidPng(40, 20, 0xFF0000)},
        {"OEBPS/wide.png", SolidPng(1000, 500, 0xFF0000)}};
    // A width alone keeps the picture's shape: 40 by 20 at 60 wide is 30 high.
    Box sized = PaintBook("<p><img src=\"small.png\" style=\"width: 60px\"/></p>", files, 0xFF0000);
    EXPECT_EQ(sized.width(), 60);
    EXPECT_EQ(sized.height(), 30);
    Box capped =
        PaintBook("<p><img src=\"small.png\" style=\"max-height: 10px\"/></p>", files, 0xFF0000);
    EXPECT_EQ(capped.width(), 20);
    EXPECT_EQ(capped.height(), 10);
    Box full = PaintBook("<div><img src=\"wide.png\"/></div>", files, 0xFF0000);
    Box half = PaintBook("<style>img { max-width: 50% }</style><div><img src=\"wide.png\"/></div>",
                         files, 0xFF0000);
    // `max-width: 50%` halves the width the picture gets unstyled, to within 2 pixels.
    EXPECT_NEAR(half.width(), full.width() / 2.0, 2.0);
    Box right =
        PaintBook("<p>Some words <img src=\"small.png\" style=\"float: right\"/> and more.</p>",
                  files, 0xFF0000);
    Box left =
        PaintBook("<p>Some words <img src=\"small.png\" style=\"float: left\"/> and more.</p>",
                  files, 0xFF0000);
    EXPECT_EQ(right.width(), 40);
    // A right float stands in the screen's right half, and a left float within its first quarter.
    EXPECT_GT(right.left, kWidth / 2);
    EXPECT_LT(left.left, kWidth / 4);
    EXPECT_GT(right.top, left.top - 2);  // each on a line of its own, below the words
    // The left float's top below 10 puts it under the first line of words.
    EXPECT_GT(left.top, 10);
}

TEST(ImageTest, BrokenAndForgedPicturesLeaveTheRestOfThePage) {
    std::string forged = SolidPng(10, 10, 0xFF0000);
    // A header claiming 60000 x 60000 pixels: never decoded.
    forged[16] = 0, forged[17] = 0, forged[18] = static_cast<char>(0xEA), forged[19] = 0x60;
    forged[20] = 0, forged[21] = 0, forged[22] = static_cast<char>(0xEA), forged[23] = 0x60;
    // Keeps 60 bytes: the signature and the 33-byte header with room to spare, but not the picture
    // data.
    std::string truncated = SolidPng(100, 100, 0xFF0000).substr(0, 60);
    tqrender::SimpleHost host;
    host.addResource(
        kUrl, "application/epub+zip",
        enginetest::BuildBook(
            {{"OEBPS/c1.xhtml",
              "<p><img src=\"forged.png\"/><img src=\"cut.png\"/>"
              "<img src=\"data:image/png;base64,@@@\"/>"
              "<img src=\"bad.svg\"/><img src=\"ok.png\"/></p>"}},
            {{"OEBPS/forged.png", forged},
             {"OEBPS/cut.png", truncated},
             {"OEBPS/bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\""},
             {"OEBPS/ok.png", SolidPng(20, 20, 0x0000FF)}}));
    ASSERT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(kWidth, kHeight, true);
    // The forged picture takes a page of its own, scaled down; the good one still paints.
    bool sawGood = false;
    // Goes through every screen, because the forged picture's page may push the good one onto
    // another.
    do {
        Box box = PaintedBox(host, 0x0000FF);
        // Only a blue box of exactly 20 by 20 counts as the good picture painted at its own size.
        sawGood = sawGood || (box.width() == 20 && box.height() == 20);
    } while (host.renderer()->nextScreen());
    EXPECT_TRUE(sawGood);
    EXPECT_TRUE(host.renderErrors.empty());
}

TEST(ImageTest, APictureThatCannotBeShownLeavesItsAltTextInAFrameAndAWarning) {
    // Cut after its header, so the size stays readable while the picture itself cannot be decoded.
    const std::string cut = SolidPng(100, 100, 0xFF0000).substr(0, 60);
    struct Case {
        const char* name;
        std::string image;
        std::vector<std::pair<std::string, std::string>> files;
        double aspect;  // of the frame
        const char* warning;
    };
    // The "cut short" frame has shape 1.0 because its intact header still gives 100 by 100.
    const std::vector<Case> cases = {
        {"missing, no size",
         "<img src=\"gone.png\" alt=\"A whale\"/>",
         {},
         150.0 / 40,
         "W_IMAGE_UNREADABLE OEBPS/c1.xhtml OEBPS/gone.png"},
        {"missing, its size",
         "<img src=\"gone.png\" width=\"120\" height=\"90\" alt=\"A\"/>",
         {},
         120.0 / 90,
         "W_IMAGE_UNREADABLE OEBPS/c1.xhtml OEBPS/gone.png"},
        {"cut short",
         "<img src=\"cut.png\" alt=\"Cut\"/>",
         {{"OEBPS/cut.png", cut}},
         1.0,
         "W_IMAGE_UNREADABLE OEBPS/c1.xhtml OEBPS/cut.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqrender::SimpleHost host;
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p>" + c.image + "</p>"}}, c.files));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        // The frame is painted in light grey and the alt text in darker grey, and the text must
        // lie inside the frame's columns.
        const Box frame = PaintedBox(host, 0xBFBFBF);
        ASSERT_GT(frame.width(), 10);
        EXPECT_NEAR(static_cast<double>(frame.width()) / frame.height(), c.aspect, 0.1);
        const Box alt = PaintedBox(host, 0x666666);
        EXPECT_GE(alt.left, frame.left);
        EXPECT_LE(alt.right, frame.right);
        EXPECT_GT(alt.width(), 0) << "the alt text is drawn";
        int warnings = 0;
        for (const std::string& error : host.documentErrors) {
            // Counts every unreadable-picture warning, and each one must be the one this case
            // expects; exactly one is allowed.
            warnings += error.find("W_IMAGE_UNREADABLE") != std::string::npos;
            EXPECT_TRUE(error.find("W_IMAGE_UNREADABLE") == std::string::npos ||
                        error.find(c.warning) != std::string::npos)
                << error;
        }
        EXPECT_EQ(warnings, 1);
    }
}

// A WebP picture of one colour, lossless or lossy, with or without transparency.
std::string SolidWebp(int width, int height, std::uint32_t rgb, bool lossless, int alpha = 255) {
    // Builds the pixels in R, G, B, A order, as the RGBA encoders read them.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(alpha)});
    }
    std::uint8_t* out = nullptr;
    // Lossy encoding uses quality 100. The encoders return 0 on failure, which gives an empty
    // string that the test rejects.
    const std::size_t size =
        lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                 : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 100, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    // The encoded buffer belongs to libwebp and is given back with its own free.
    WebPFree(out);
    return bytes;
}

TEST(ImageTest, WebpPicturesAreShownAtTheirSize) {
    struct Case {
        const char* name;
        std::string webp;
    };
    const std::vector<Case> cases = {
        {"lossless", SolidWebp(40, 20, 0x0000FF, true)},
        {"lossy", SolidWebp(40, 20, 0x0000FF, false)},
        {"lossy with alpha (extended)", SolidWebp(40, 20, 0x0000FF, false, 254)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.webp.empty());
        // The size must come from the WebP header alone, before anything is painted.
        auto size = engine::IntrinsicImageSize(c.webp);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, std::make_pair(40.0f, 20.0f));
        tqrender::SimpleHost host;
        host.addResource(kUrl, "application/epub+zip",
                         enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p><img src=\"p.webp\"/></p>"}},
                                               {{"OEBPS/p.webp", c.webp}}));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        const Box box = PaintedBox(host, 0x0000FF);
        EXPECT_EQ(box.width(), 40);
        EXPECT_EQ(box.height(), 20);
        // A WebP must not count as unreadable in any of its three forms.
        EXPECT_TRUE(host.documentErrors.empty());
    }
}

TEST(ImageTest, PathAbsoluteAndClimbingReferencesNameTheContainersFiles) {
    // From OEBPS/text/c1.xhtml, "../../" climbs to the container's root, so both forms name
    // OEBPS/images/p.png.
    for (const char* src : {"/OEBPS/images/p.png", "../../OEBPS/images/p.png"}) {
        SCOPED_TRACE(src);
        tqrender::SimpleHost host;
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildBook(
                {{"OEBPS/text/c1.xhtml", std::string("<p><img src=\"") + src + "\"/></p>"}},
                {{"OEBPS/images/p.png", SolidPng(30, 10, 0x0000FF)}}));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        const Box box = PaintedBox(host, 0x0000FF);
        EXPECT_EQ(box.width(), 30);
        EXPECT_EQ(box.height(), 10);
    }
}

TEST(ImageTest, APicturesSizeInflatesOnlyItsHeaderOncePerBook) {
    // A picture of noise does not deflate: a megabyte and more in the zip.
    platform::DecodedImage noise;
    noise.width = noise.height = 700;
    noise.pixels.resize(700 * 700 * 4);
    std::uint32_t seed = 1;
    // A linear congruential step wrapping at 32 bits. Bits 16 to 23 of each state give a byte, so
    // the PNG cannot shrink much.
    for (std::uint8_t& byte : noise.pixels) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    std::string big;
    ASSERT_TRUE(platform::EncodePng(noise, false, &big));
    ASSERT_GT(big.size(), 1u << 20);
    // A JPEG whose frame header follows 70 KB of metadata: read whole after its first bytes.
    std::string jpeg = "\xFF\xD8";
    // The frame header only comes after both filler segments, so the whole file has to be read
    // before its size is known.
    for (int segment = 0; segment < 2; ++segment) {
        jpeg += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(0xFFFD, 'm');
    }
    jpeg += std::string("\xFF\xC0\x00\x11\x08\x00\x30\x00\x40\x03", 10) + std::string(15, '\0');
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"></svg>";
    std::string error;
    auto package = engine::Package::Open(
        enginetest::BuildBook(
            {{"OEBPS/c1.xhtml", "<p>x</p>"}},
            {{"OEBPS/big.png", big}, {"OEBPS/meta.jpg", jpeg}, {"OEBPS/p.svg", svg}}),
        error);
    ASSERT_TRUE(package) << error;
    // Kept so the count of inflated bytes can be read after `Book` takes the package.
    const engine::Package& container = *package;
    engine::Book book(std::move(package));
    const std::uint64_t before = container.inflatedBytes();
    // A thousand calls for one picture must still inflate only its first bytes, once.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(book.imageSize(0, "big.png"), std::make_pair(700.0f, 700.0f));
    }
    // Its first bytes hold its size: no more is inflated.
    EXPECT_LE(container.inflatedBytes() - before, 4u << 10);
    EXPECT_EQ(book.imageSize(0, "meta.jpg"), std::make_pair(64.0f, 48.0f));
    // "../OEBPS/p.svg" and "big.png" both resolve inside OEBPS.
    EXPECT_EQ(book.imageSize(0, "../OEBPS/p.svg"), std::make_pair(30.0f, 20.0f));
    // A name not in the container gives no size, not an error.
    EXPECT_FALSE(book.imageSize(0, "gone.png"));
}

// Opens an svg start tag with the SVG and XLink namespaces. Callers add attributes and the closing
// '>'.
const char kSvgOpen[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";

TEST(ImageTest, InlineSvgIsDrawnInItsColoursAtItsPlace) {
    tqrender::SimpleHost host;
    host.addResource(
        kUrl, "application/epub+zip",
        enginetest::BuildBook({{"OEBPS/c1.xhtml", std::string("<p>Words before ") + kSvgOpen +
                                                      "width=\"40\" viewBox=\"0 0 20 10\">"
                                                      "<rect width=\"20\" height=\"10\" "
                                                      "fill=\"#0000ff\"/></svg> and after.</p>"}}));
    ASSERT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(kWidth, kHeight, true);
    // The blue of the rectangle marks where the svg was painted.
    Box box = PaintedBox(host, 0x0000FF);
    // 40 wide as written, 20 high from the view box's shape, after the words on their line.
    EXPECT_EQ(box.width(), 40);
    EXPECT_EQ(box.height(), 20);
    EXPECT_GT(box.left, 60);
    EXPECT_LT(box.top, 40);
    EngineLocation* hit = nullptr;
    // A hit at the picture's centre, with a radius of 6, must land on the svg as an image.
    EXPECT_EQ(host.renderer()->hitTest((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0,
                                       6, &hit),
              dpdoc::HK_IMAGE);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getBookmark().str(), "OEBPS/c1.xhtml#point(/1/2/1/2)");
    // The location comes back from `hitTest` held by the caller, who releases it.
    hit->release();
    EXPECT_TRUE(host.renderErrors.empty());
}

TEST(ImageTest, InlineSvgIsSizedByItsWidthHeightViewBoxAndTheBooksCss) {
    struct Case {
        const char* attributes;
        int width, height;  // 0: fitted to the screen, shape `aspect`
        double aspect;
    };
    // 0.5in is 48 pixels and 24pt is 32 pixels at CSS's 96 pixels to the inch. A height of 30 with
    // a 20 by 10 view box makes the width 60, and CSS sizes override the attributes' own.
    const Case cases[] = {
        {"width=\"40\" height=\"20\"", 40, 20, 2},
        {"width=\"40\" viewBox=\"0 0 20 10\"", 40, 20, 2},
        {"height=\"30\" viewBox=\"0,0,20,10\"", 60, 30, 2},
        {"width=\"0.5in\" height=\"24pt\"", 48, 32, 1.5},
        {"viewBox=\"0 0 20 10\"", 0, 0, 2},  // as wide as its container
        {"width=\"100%\" height=\"100%\" viewBox=\"0 0 10 20\"", 0, 0, 0.5},
        {"", 0, 0, 2},  // 300 x 150, scaled to fit
        {"style=\"width: 50px\" viewBox=\"0 0 20 10\"", 50, 25, 2},
        {"style=\"max-height: 10px\" width=\"40\" height=\"20\"", 20, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Box box = PaintBook(std::string("<div>") + kSvgOpen + c.attributes +
                                "><rect width=\"100%\" height=\"100%\" fill=\"#0000ff\"/>"
                                "</svg></div>",
                            {}, 0x0000FF);
        ASSERT_GE(box.right, 0) << "nothing painted";
        if (c.width > 0) {
            EXPECT_EQ(box.width(), c.width);
            EXPECT_EQ(box.height(), c.height);
        } else {
            // Fitted to the screen means one side over 80% of it, 240 or 320 pixels, with the view
            // box's shape to within 0.05.
            EXPECT_TRUE(box.width() > kWidth * 0.8 || box.height() > kHeight * 0.8);
            EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), c.aspect, 0.05);
        }
    }
}

TEST(ImageTest, InlineSvgShowsTheContainersPicturesAndNothingOutside) {
    // A green picture of the container in a red frame; references that leave the container
    // or the book show nothing.
    const std::string body =
        std::string(kSvgOpen) +
        "width=\"100\" height=\"100\"><rect width=\"100\" height=\"100\" fill=\"#ff0000\"/>"
        "<image x=\"25\" y=\"25\" width=\"50\" height=\"50\" xlink:href=\"images/green.png\"/>"
        "<image width=\"10\" height=\"10\" xlink:href=\"../../outside.png\"/>"
        "<image width=\"10\" height=\"10\" href=\"file:///etc/passwd\"/>"
        "<image width=\"10\" height=\"10\" xlink:href=\"http://example.com/a.png\"/></svg>";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"OEBPS/images/green.png", SolidPng(8, 8, 0x00FF00)}};
    Box green = PaintBook(body, files, 0x00FF00);
    // The 8 by 8 picture is stretched to the 50 by 50 the image element asks for.
    EXPECT_EQ(green.width(), 50);
    EXPECT_EQ(green.height(), 50);
    Box red = PaintBook(body, files, 0xFF0000);
    EXPECT_EQ(red.width(), 100);
    // The image's x of 25 lands 25 pixels right of the frame, so the svg is drawn at scale 1.
    EXPECT_EQ(green.left - red.left, 25);

    // An SVG file's references are next to the file, not to the document showing it.
    Box fromFile =
        PaintBook("<p><img src=\"art/frame.svg\"/></p>",
                  {{"OEBPS/art/frame.svg", std::string(kSvgOpen) +
                                               "width=\"40\" height=\"40\"><image width=\"40\" "
                                               "height=\"40\" xlink:href=\"green.png\"/></svg>"},
                   {"OEBPS/art/green.png", SolidPng(8, 8, 0x00FF00)}},
                  0x00FF00);
    // Only OEBPS/art/green.png exists, so green appears only if the reference resolves beside the
    // svg file.
    EXPECT_EQ(fromFile.width(), 40);
}

TEST(ImageTest, SvgThatCannotBeDrawnLeavesAGreyFrame) {
    // Not well-formed, so read by the HTML parser: the attribute's prefix names no namespace,
    // which librsvg refuses.
    tqrender::SimpleHost host;
    // The second paragraph's forced break gives the book two pages, so the broken svg's frame
    // stands alone on the first screen.
    host.addResource(kUrl, "application/epub+zip",
                     enginetest::BuildBook(
                         {{"OEBPS/c1.xhtml",
                           "<p><svg width=\"60\" height=\"30\"><rect width=\"60\" height=\"30\" "
                           "odd:thing=\"1\" fill=\"#0000ff\"/></svg></p>"
                           "<p style=\"page-break-before: always\">Broken<br></p>"}}));
    ASSERT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(kWidth, kHeight, true);
    // `right` still at -1: no blue pixel at all.
    EXPECT_LT(PaintedBox(host, 0x0000FF).right, 0) << "not drawn";
    Box frame = PaintedBox(host, 0xBFBFBF);
    // The grey frame keeps the svg's own 60 by 30 size.
    EXPECT_EQ(frame.width(), 60);
    EXPECT_EQ(frame.height(), 30);
    EXPECT_EQ(host.document()->getPageCount(), 2.0);
}

}  // namespace
