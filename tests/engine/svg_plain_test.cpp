// Plain SVG drawn without librsvg: the same pixels as librsvg's where it matters (text where
// librsvg puts it, in the same font, size, baseline and anchor), and every other picture left
// to librsvg.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/image_decoder.h"
#include "engine/svg_cost.h"
#include "engine/svg_librsvg.h"
#include "engine/svg_markup.h"
#include "engine/svg_plain.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

// Holds one captured surface for pixel comparison; alpha reads the fourth byte of a pixel.
struct Canvas {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // premultiplied B,G,R,A rows, no padding

    unsigned char alpha(int x, int y) const { return pixels[(y * width + x) * 4 + 3]; }
};

// The surface is flushed before its memory is read. Each row is copied without the stride padding,
// so pixel (x, y) sits at (y × width + x) × 4.
Canvas Capture(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Canvas canvas;
    canvas.width = cairo_image_surface_get_width(surface);
    canvas.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < canvas.height; ++y) {
        canvas.pixels.insert(canvas.pixels.end(), data + y * stride,
                             data + y * stride + canvas.width * 4);
    }
    return canvas;
}

// The surface starts fully transparent. The translation is applied before drawing, so moveRight
// shifts the whole picture by a fraction of a pixel. The plain path fails the test if ReadPlainSvg
// refuses the markup; the librsvg path reports librsvg's error text.
Canvas Draw(const std::string& svg, int width, int height, bool plain, double moveRight = 0) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, moveRight, 0);
    if (plain) {
        auto picture = engine::ReadPlainSvg(svg);
        EXPECT_TRUE(picture) << svg;
        if (picture) {
            picture->paint(cr, width, height);
        }
    } else {
        std::string error;
        EXPECT_TRUE(engine::DrawWithLibrsvg(svg, cr, width, height, &error)) << error;
    }
    // The context is destroyed before capture, and the surface after it.
    cairo_destroy(cr);
    Canvas canvas = Capture(surface);
    cairo_surface_destroy(surface);
    return canvas;
}

// This is the mean absolute difference per byte over all four channels. Both canvases must be the
// same size. The bytes are promoted to int before subtracting, so the differences are never
// negative.
double MeanDifference(const Canvas& a, const Canvas& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(a.pixels[i] - b.pixels[i]);
    }
    return sum / static_cast<double>(a.pixels.size());
}

// The box of the pixels at least half covered: left, top, right, bottom (past the last).
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Box InkBox(const Canvas& canvas) {
    // The box starts inverted, so a canvas with no covered pixel gives left ≥ right. The librsvg
    // check relies on this to detect an empty drawing.
    Box box{canvas.width, canvas.height, 0, 0};
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // A pixel counts as covered when its alpha is 128 or more.
            if (canvas.alpha(x, y) >= 128) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

// The default root is 200 × 80, matching Case's default canvas, so the drawing fills the canvas
// one to one.
std::string Svg(const std::string& content,
                const std::string& root = "width=\"200\" height=\"80\"") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + content + "</svg>";
}

struct Case {
    const char* name;
    std::string svg;
    int width = 200, height = 80;
};

// Each case is drawn both ways. Every edge of the ink box must agree within one pixel, and the
// mean difference per byte must stay under 1.
TEST(SvgPlainTest, TextLandsWhereLibrsvgPutsIt) {
    const Case cases[] = {
        {"serif run", Svg("<text x=\"10\" y=\"40\" font-family=\"serif\" font-size=\"14\">"
                          "Theorem of a vector space</text>")},
        {"initial font", Svg("<text x=\"10\" y=\"40\">office fifty waffle</text>")},
        {"sans bold italic",
         Svg("<text x=\"10.5\" y=\"40.25\" style=\"font-family: sans-serif; font-size: 18px; "
             "font-weight: bold; font-style: italic\">Bold italic</text>")},
        {"anchor middle", Svg("<text x=\"100\" y=\"50\" font-size=\"16\" text-anchor=\"middle\">"
                              "Chapter 4</text>")},
        {"anchor end", Svg("<text x=\"190\" y=\"50\" font-size=\"16\" text-anchor=\"end\">"
                           "the end</text>")},
        {"dx dy", Svg("<text x=\"10\" y=\"40\" dx=\"7\" dy=\"-5\" font-size=\"16\">moved</text>")},
        {"spaces", Svg("<text x=\"10\" y=\"40\" font-size=\"16\">\n   spaced \t  out\n  </text>")},
        {"tspans", Svg("<text x=\"10\" y=\"40\" font-size=\"14\">Plain <tspan "
                       "font-weight=\"bold\">bold</tspan> and <tspan font-style=\"italic\" "
                       "dx=\"4\">slanted</tspan> words</text>")},
        {"tspan chunks",
         Svg("<text x=\"100\" y=\"30\" text-anchor=\"middle\" font-size=\"14\">first line"
             "<tspan x=\"100\" y=\"55\">second line here</tspan><tspan dy=\"15\">and on</tspan>"
             "</text>")},
        {"em and pt sizes", Svg("<g font-size=\"10pt\"><text x=\"10\" y=\"40\" "
                                "font-size=\"1.5em\">Em sized</text></g>")},
        {"scaled view box",
         Svg("<text x=\"20\" y=\"80\" font-size=\"28\">Scaled down</text>",
             "width=\"400\" height=\"160\" viewBox=\"0 0 400 160\""),
         150, 60},
        {"transform", Svg("<g transform=\"translate(20 10) scale(1.5)\"><text x=\"0\" y=\"20\" "
                          "font-size=\"12\" transform=\"translate(3,4)\">Moved twice</text></g>")},
        {"family list", Svg("<text x=\"10\" y=\"40\" font-family=\"'No Such Face', "
                            "DejaVu Sans, serif\" font-size=\"15\">Fallback family</text>")},
        {"mixed sizes and empty spans",
         Svg("<text x=\"10\" y=\"50\" font-size=\"12\"> <tspan/>small <tspan font-size=\"24\" "
             "dy=\"-3\">Big</tspan> <tspan x=\"120\" text-anchor=\"end\" fill=\"navy\">"
             "end<tspan font-weight=\"700\"> bold</tspan></tspan></text>")},
        {"rotated", Svg("<text x=\"60\" y=\"60\" font-size=\"16\" transform=\"rotate(-20 "
                        "60 60)\">Turned text</text>")},
        {"scripts", Svg("<text x=\"190\" y=\"50\" font-size=\"18\" text-anchor=\"end\">"
                        "\u0645\u0631\u062d\u0628\u0627 \u65e5\u672c\u8a9e abc</text>")},
        {"colour and opacity",
         Svg("<text x=\"10\" y=\"40\" fill=\"#c03\" fill-opacity=\"0.75\" font-size=\"20\">"
             "Red, mostly</text>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Canvas plain = Draw(c.svg, c.width, c.height, true);
        const Canvas librsvg = Draw(c.svg, c.width, c.height, false);
        const Box a = InkBox(plain), b = InkBox(librsvg);
        EXPECT_LT(b.left, b.right) << "librsvg drew nothing";
        EXPECT_LE(std::abs(a.left - b.left), 1);
        EXPECT_LE(std::abs(a.top - b.top), 1);
        EXPECT_LE(std::abs(a.right - b.right), 1);
        EXPECT_LE(std::abs(a.bottom - b.bottom), 1);
        EXPECT_LT(MeanDifference(plain, librsvg), 1.0);
    }
}

// Shapes are held to a much tighter mean difference than text: 0.05 per byte.
TEST(SvgPlainTest, ShapesAreTheSamePixelsAsLibrsvgs) {
    const Case cases[] = {
        {"rect and rule", Svg("<rect x=\"10\" y=\"10\" width=\"80\" height=\"30\" "
                              "fill=\"#369\" stroke=\"black\" stroke-width=\"3\"/><line "
                              "x1=\"10\" y1=\"60\" x2=\"190\" y2=\"62\" stroke=\"#444\" "
                              "stroke-width=\"0.5\"/>")},
        {"caps and joins",
         Svg("<path d=\"M20 60 L60 20 L100 60\" fill=\"none\" stroke=\"rgb(200, 0, 0)\" "
             "style=\"stroke-width: 9; stroke-linecap: round; stroke-linejoin: bevel\"/>"
             "<path d=\"m120 60 l20 -40 20 40\" fill=\"none\" stroke=\"blue\" "
             "stroke-width=\"9\" stroke-linecap=\"square\" stroke-miterlimit=\"10\"/>")},
        {"curves and even-odd",
         Svg("<path fill-rule=\"evenodd\" fill=\"teal\" d=\"M10 40 C10 10 60 10 60 40 S110 "
             "70 110 40 Q 135 0 160 40 T 190 40 V 70 H 10 Z M 30 50 h 100 v 10 h -100 z\"/>")},
        {"transforms", Svg("<g transform=\"rotate(15 100 40) skewX(10)\"><rect x=\"40\" "
                           "y=\"20\" width=\"100\" height=\"30\" fill-opacity=\"0.6\" "
                           "fill=\"#ff8000\"/></g>",
                           "width=\"400\" height=\"160\" viewBox=\"0 0 200 80\"")},
        {"aspect slice", Svg("<rect width=\"100\" height=\"100\" fill=\"green\"/><rect "
                             "x=\"25\" y=\"25\" width=\"50\" height=\"50\" fill=\"red\"/>",
                             "viewBox=\"0 0 100 100\" preserveAspectRatio=\"xMaxYMin slice\"")},
        {"flattened group", Svg("<g transform=\"scale(0)\"><rect width=\"50\" height=\"50\"/>"
                                "<text y=\"9\">gone</text></g><rect x=\"10\" y=\"10\" "
                                "width=\"50\" height=\"50\" fill=\"olive\"/>")},
        {"aspect none", Svg("<rect x=\"10\" y=\"10\" width=\"80\" height=\"80\"/>",
                            "viewBox=\"0 0 100 100\" preserveAspectRatio=\"none\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(MeanDifference(Draw(c.svg, c.width, c.height, true),
                                 Draw(c.svg, c.width, c.height, false)),
                  0.05);
    }
}

// A page of a typeset book as a PDF converter writes it: a running head, lines of text set as
// positioned runs, a rule and a folio, drawn smaller than it is written.
std::string TypesetPage() {
    const char* const words[] = {"the",   "vector",  "space",   "is",   "linear", "when", "its",
                                 "value", "Theorem", "follows", "from", "lemma",  "above"};
    // A fixed seed gives the same page on every run.
    std::mt19937 random(7);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "version=\"1.1\" width=\"600\" height=\"900\" viewBox=\"0 0 600 900\"><title>Page</title>"
        "<rect width=\"600\" height=\"900\" fill=\"#fdfcf8\"/><text x=\"300\" y=\"40\" "
        "font-family=\"serif\" font-size=\"12\" text-anchor=\"middle\" font-style=\"italic\">"
        "Chapter 2</text><line x1=\"50\" y1=\"52\" x2=\"550\" y2=\"52\" stroke=\"#444\" "
        "stroke-width=\"0.5\"/>";
    // There are 42 lines, 18.5 units apart, starting at y = 80; the last one sits at 80 + 41 ×
    // 18.5 = 838.5.
    for (int line = 0; line < 42; ++line) {
        double x = 50;
        for (int run = 0; run < 6; ++run) {
            std::string text = std::string(words[random() % std::size(words)]) + " " +
                               words[random() % std::size(words)];
            svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(80 + line * 18.5) +
                   "\" font-family=\"serif\" font-size=\"14\" fill=\"#111\">" + text + "</text>";
            // The next run starts 6 units per character (plus one for the space) further on. This
            // is a rough advance, so runs do not pile up.
            x += 6.0 * static_cast<double>(text.size() + 1);
        }
    }
    return svg +
           "<path d=\"M 290 880 h 20 v 4 h -20 z\" fill=\"#888\"/><text x=\"300\" "
           "y=\"870\" font-family=\"serif\" font-size=\"10\" text-anchor=\"middle\">"
           "17</text></svg>";
}

// The bands of rows that hold ink (a pixel darker than half), as first and past-last rows.
std::vector<std::pair<int, int>> InkBands(const Canvas& canvas) {
    // The full-page #fdfcf8 rect makes every pixel opaque. Without it, a transparent pixel, being
    // premultiplied zero, would read as ink.
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < canvas.height; ++y) {
        bool ink = false;
        for (int x = 0; x < canvas.width && !ink; ++x) {
            // Only the green byte (offset 1) is tested against half.
            ink = canvas.pixels[(y * canvas.width + x) * 4 + 1] < 128;
        }
        // A row of ink starts a new band unless the last band ends exactly at this row; in that
        // case the band is extended.
        if (ink && (bands.empty() || bands.back().second != y)) {
            bands.push_back({y, y + 1});
        } else if (ink) {
            bands.back().second = y + 1;
        }
    }
    return bands;
}

TEST(SvgPlainTest, ATypesetPageLooksAsLibrsvgDrawsIt) {
    const std::string page = TypesetPage();
    // The 600 × 900 view box is drawn into 480 × 720, a scale of 0.8, so glyphs fall off whole
    // pixels.
    const Canvas plain = Draw(page, 480, 720, true);
    const Canvas librsvg = Draw(page, 480, 720, false);
    // Glyphs are drawn from Cairo's rendered glyphs, each at a whole pixel, where librsvg fills
    // their outlines where they fall: the difference is less than librsvg's own page moved by a
    // third of a pixel.
    const Canvas moved = Draw(page, 480, 720, false, 1.0 / 3);
    EXPECT_LT(MeanDifference(plain, librsvg), MeanDifference(moved, librsvg));
    // Every line of text on the same rows, within a row.
    const auto a = InkBands(plain), b = InkBands(librsvg);
    ASSERT_EQ(a.size(), b.size());
    // The 42 lines plus the running head and its rule make at least 44 bands.
    ASSERT_GE(a.size(), 44u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_LE(std::abs(a[i].first - b[i].first), 1) << "band " << i;
        EXPECT_LE(std::abs(a[i].second - b[i].second), 1) << "band " << i;
    }
}

TEST(SvgPlainTest, AnythingOutsideThePlainSubsetIsLeftToLibrsvg) {
    const char* const notPlain[] = {
        "<rect width=\"9\" height=\"9\" opacity=\"0.5\"/>",
        "<rect width=\"9\" height=\"9\" rx=\"2\"/>",
        "<rect width=\"50%\" height=\"9\"/>",
        "<rect width=\"9\" height=\"9\" fill=\"url(#g)\"/>",
        "<rect width=\"9\" height=\"9\" fill=\"currentColor\"/>",
        "<rect width=\"9\" height=\"9\" clip-path=\"url(#c)\"/>",
        "<rect width=\"9\" height=\"9\" style=\"fill: red !important\"/>",
        "<rect width=\"9\" height=\"9\" stroke-dasharray=\"2 2\"/>",
        "<path d=\"M0 0 A 5 5 0 0 1 10 10\"/>",
        "<path d=\"M0 0 L 5\"/>",
        "<circle r=\"4\"/>",
        "<use href=\"#a\"/>",
        "<image href=\"a.png\" width=\"9\" height=\"9\"/>",
        "<style>rect { fill: red }</style>",
        "<svg width=\"9\" height=\"9\"/>",
        "<g filter=\"url(#f)\"/>",
        "<g transform=\"perspective(2)\"/>",
        "<text x=\"1 2 3\" y=\"9\">list</text>",
        "<text x=\"1\" y=\"9\" stroke=\"red\">outlined</text>",
        "<text x=\"1\" y=\"9\" xml:space=\"preserve\">kept</text>",
        "<text x=\"1\" y=\"9\" xml:lang=\"ja\">lang</text>",
        "<text x=\"1\" y=\"9\" letter-spacing=\"2\">spaced</text>",
        "<text x=\"1\" y=\"9\" font-size=\"larger\">bigger</text>",
        "<text x=\"1\" y=\"9\" font-weight=\"bolder\">bolder</text>",
        "<text x=\"1\" y=\"9\">a<a href=\"#x\">link</a></text>",
        "<text x=\"1\" y=\"9\">two&#13;lines</text>",
        "<text x=\"1\" y=\"9\"><tspan rotate=\"30\">turned</tspan></text>",
        "<rect width=\"9\" height=\"9\"><animate attributeName=\"x\" to=\"5\"/></rect>",
    };
    // A falsy result from ReadPlainSvg means the picture is left to librsvg.
    for (const char* content : notPlain) {
        EXPECT_FALSE(engine::ReadPlainSvg(Svg(content))) << content;
    }
    // Without width, height or a view box there is no size to draw the picture at.
    EXPECT_FALSE(
        engine::ReadPlainSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect "
                             "width=\"9\" height=\"9\"/></svg>"))
        << "no size to make a view box of";
    // "fit" is not an accepted preserveAspectRatio value.
    EXPECT_FALSE(engine::ReadPlainSvg(Svg("",
                                          "viewBox=\"0 0 9 9\" preserveAspectRatio=\"xMidYMid "
                                          "fit\"")));
    EXPECT_FALSE(engine::ReadPlainSvg("<!DOCTYPE svg [<!ENTITY a \"text\">]>" +
                                      Svg("<text y=\"9\">&a;</text>")));
    EXPECT_FALSE(engine::ReadPlainSvg(Svg("<rect width=\"9\" height=\"9\">"))) << "not well-formed";

    // What draws nothing or changes nothing stays plain.
    EXPECT_TRUE(engine::ReadPlainSvg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:ink=\"urn:editor\" viewBox=\"0 0 9 "
        "9\" ink:version=\"1\"><title>T</title><desc>D</desc><metadata><ink:x/></metadata>"
        "<!-- note --><g id=\"a\" class=\"b\" opacity=\"1\" ink:label=\"L\"><text y=\"9\" "
        "font-variant=\"normal\">a<!-- c -->b</text><rect width=\"9\" height=\"9\">"
        "<title>r</title></rect></g></svg>"));
}

// With the root, kMaxSvgElements rects are one past the bound. RenderImage must refuse them with
// this exact error even though each rect is plain.
TEST(SvgPlainTest, PlainPicturesKeepTheBoundsOnWhatAPictureMayCost) {
    const std::string rect = "<rect width=\"1\" height=\"1\"/>";
    std::string rects;
    for (std::size_t i = 0; i < engine::kMaxSvgElements; ++i) {
        rects += rect;
    }
    std::string error;
    EXPECT_EQ(engine::RenderImage(Svg(rects), 200, 80, &error), nullptr);
    EXPECT_EQ(error, "SVG picture too complex to draw");
    // Dropping one rect reaches the bound exactly. The surface that comes back belongs to the
    // caller, who destroys it.
    rects.resize(rects.size() - rect.size());
    cairo_surface_t* drawn = engine::RenderImage(Svg(rects), 200, 80, &error);
    EXPECT_NE(drawn, nullptr) << error;
    cairo_surface_destroy(drawn);
}

// Covers units (pt and in), a view box alone, percentages, a single dimension and a zero width.
// The plain reader must agree with librsvg's size in each case.
TEST(SvgPlainTest, APlainPicturesSizeIsTheOneLibrsvgReads) {
    const char* const roots[] = {
        "width=\"120\" height=\"60\"",
        "width=\"90pt\" height=\"2in\" viewBox=\"0 0 10 10\"",
        "viewBox=\"5 5 300 150\"",
        "width=\"100%\" height=\"100%\" viewBox=\"0 0 40 30\"",
        "width=\"200\" viewBox=\"0 0 40 30\"",
        "width=\"0\" height=\"10\" viewBox=\"0 0 40 30\"",
    };
    for (const char* root : roots) {
        const std::string svg = Svg("<rect width=\"9\" height=\"9\"/>", root);
        auto plain = engine::ReadPlainSvg(svg);
        ASSERT_TRUE(plain) << root;
        EXPECT_EQ(plain->size(), engine::LibrsvgPictureSize(svg)) << root;
    }
}

TEST(SvgPlainTest, OnlyPicturesThatMayNameFilesAreParsedToEmbedThem) {
    int reads = 0;
    // The reader counts its calls and hands back a short byte string. The expected result is a GIF
    // data URL.
    auto read = [&](const std::string&, std::string& bytes) {
        ++reads;
        bytes = "GIF89a";
        return true;
    };
    const std::string speaks = Svg("<text y=\"9\">image of an Image</text>");
    // Markup that only mentions "image" in its text is returned as it came, without reading a
    // file.
    EXPECT_EQ(engine::EmbedSvgPictures(speaks, read), speaks);
    for (const char* names : {"<image href=\"a.gif\"/>", "<svg:image href=\"a.gif\"/>",
                              "<filter><feImage href=\"a.gif\"/></filter>"}) {
        const std::string svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
            "width=\"9\" height=\"9\">" +
            std::string(names) + "</svg>";
        EXPECT_NE(engine::EmbedSvgPictures(svg, read).find("data:image/gif;base64,"),
                  std::string::npos)
            << names;
    }
    // Each of the three image-naming forms reads exactly one file.
    EXPECT_EQ(reads, 3);
}

// Whether librsvg's code is mapped into this process.
bool LibrsvgLoaded() {
    // Linux lists every mapped file of the process here, one mapping per line. A line naming
    // librsvg means its code has been loaded.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("librsvg") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Paints the first screen of a book whose chapter holds `svg` and exits 0 unless librsvg got
// loaded.
void PaintBookAndExit(const std::string& svg) {
    tqrender::SimpleHost host;
    const char url[] = "file:///books/svg-plain.epub";
    host.addResource(url, "application/epub+zip",
                     enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p>Page</p>" + svg}}));
    // Exit code 2 keeps a failure to open the book apart from exit codes 0 and 1.
    if (!host.open(url)) {
        std::exit(2);
    }
    host.renderer()->setViewport(300, 400, true);
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    std::exit(LibrsvgLoaded() ? 1 : 0);
}

TEST(SvgPlainTest, ABookOfPlainPicturesNeverLoadsLibrsvg) {
    // Each in a process of its own, started afresh: other tests load librsvg.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style re-executes the test binary for each child, so libraries loaded by
    // earlier tests are not inherited. Plain text is expected to be drawn without librsvg.
    EXPECT_EXIT(PaintBookAndExit(Svg("<text x=\"10\" y=\"40\">plain</text>")),
                testing::ExitedWithCode(0), "");
    // A circle is outside the plain subset, so drawing it must load librsvg. This proves that the
    // check can see it.
    EXPECT_EXIT(PaintBookAndExit(Svg("<circle cx=\"9\" cy=\"9\" r=\"9\"/>")),
                testing::ExitedWithCode(1), "");
}

}  // namespace
