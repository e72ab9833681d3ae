// A renderer's canvas outlives its book and serves the next renderer of its size: the next
// book must paint exactly as on a canvas of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kept_canvas.h"
#include "engine/layout_cache.h"
#include "tests/engine/epub_builder.h"
#include "tests/engine/first_screen.h"
#include "tools/render/simple_host.h"

namespace {

TEST(KeptCanvasTest, OnlyACanvasOfTheSizeAskedForIsHandedOutAndOnlyOnce) {
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 40);
    engine::KeepCanvasForNextBook(canvas);
    EXPECT_EQ(engine::TakeKeptCanvas(40, 30), nullptr);
    EXPECT_EQ(engine::TakeKeptCanvas(30, 40), canvas);
    EXPECT_EQ(engine::TakeKeptCanvas(30, 40), nullptr);
    // A newer canvas replaces the one kept (which goes: a leak checker would see it).
    engine::KeepCanvasForNextBook(canvas);
    cairo_surface_t* newer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 40);
    engine::KeepCanvasForNextBook(newer);
    EXPECT_EQ(engine::TakeKeptCanvas(30, 40), newer);
    cairo_surface_destroy(newer);
}

std::vector<unsigned char> OpenAndPaint(const std::string& book) {
    tqrender::SimpleHost host;
    return enginetest::PaintFirstScreen(host, book);
}

TEST(KeptCanvasTest, ABookPaintsOnTheLastBooksCanvasAsOnItsOwn) {
    const std::uint64_t previousLimit = engine::LayoutCacheLimit();
    engine::SetLayoutCacheLimit(0);
    const std::string plain =
        enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p>" + enginetest::Words(80) + "</p>"}});
    const std::string dark = enginetest::BuildBook(
        {{"OEBPS/c1.xhtml", "<body style=\"background: #203040; color: white\"><p>" +
                                enginetest::Words(200, "x") + "</p></body>"}});
    engine::KeepCanvasForNextBook(nullptr);  // the plain book first paints a canvas of its own
    const std::vector<unsigned char> own = OpenAndPaint(plain);
    const std::vector<unsigned char> darkPixels = OpenAndPaint(dark);
    const std::vector<unsigned char> afterDark = OpenAndPaint(plain);
    engine::SetLayoutCacheLimit(previousLimit);
    EXPECT_NE(darkPixels, own);
    EXPECT_TRUE(afterDark == own) << "the last book's pixels showed through";
}

}  // namespace
