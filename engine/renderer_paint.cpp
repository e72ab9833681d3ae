// Painting the current screen into the program's 24-bit surface.

#include <pango/pangocairo.h>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "engine/flow_paint.h"
#include "engine/font_recipe.h"
#include "engine/image_cache.h"
#include "engine/kept_canvas.h"
#include "engine/layout_cache.h"
#include "engine/mapped_surface.h"
#include "engine/renderer_impl.h"

namespace engine {

namespace {

void SetColor(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

// Cairo's 32-bit pixels (x,R,G,B in a native word) to the surface's B,G,R bytes. This runs
// over every pixel of every screen, so it has a fast path where the processor has a byte
// shuffle.
void ConvertRowPortable(const std::uint32_t* in, unsigned char* out, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        std::uint32_t p0 = in[x], p1 = in[x + 1], p2 = in[x + 2], p3 = in[x + 3];
        std::uint32_t words[3] = {(p0 & 0xFFFFFF) | (p1 << 24), ((p1 >> 8) & 0xFFFF) | (p2 << 16),
                                  ((p2 >> 16) & 0xFF) | (p3 << 8)};
        std::memcpy(out, words, sizeof(words));
        out += 12;
    }
    for (; x < width; ++x) {
        std::uint32_t pixel = in[x];
        out[0] = static_cast<unsigned char>(pixel);
        out[1] = static_cast<unsigned char>(pixel >> 8);
        out[2] = static_cast<unsigned char>(pixel >> 16);
        out += 3;
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void ConvertRowSsse3(const std::uint32_t* in, unsigned char* out,
                                                      int width) {
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // Each store writes 16 bytes of which 12 are kept: stop while 4 spare bytes of this row
    // remain ahead, and finish the row pixel by pixel.
    for (; x + 6 <= width; x += 4) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, shuffle));
        out += 12;
    }
    ConvertRowPortable(in + x, out, width - x);
}
#endif

void ConvertRow(const std::uint32_t* in, unsigned char* out, int width) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        ConvertRowSsse3(in, out, width);
        return;
    }
#endif
    ConvertRowPortable(in, out, width);
}

// A colour mixed towards black (`amount` < 0) or white (> 0), for the shaded sides of inset
// and outset borders.
std::uint32_t Shade(std::uint32_t rgb, double amount) {
    std::uint32_t result = 0;
    for (int shift : {16, 8, 0}) {
        const double channel = (rgb >> shift) & 0xFF;
        const double mixed =
            amount < 0 ? channel * (1 + amount) : channel + (255 - channel) * amount;
        result |= static_cast<std::uint32_t>(std::clamp(std::lround(mixed), 0L, 255L)) << shift;
    }
    return result;
}

// One side of a box's border, filling the rectangle (x, y, w, h) it takes: `side` 0-3 is top,
// right, bottom, left. Dotted and dashed lines are dashes along the side's middle; a double
// line is two lines a third of the width each, solid where that leaves no visible gap; groove
// and ridge are drawn solid; inset and outset shade the top and left sides against the others.
void PaintBorderSide(cairo_t* cr, BorderStyle style, std::uint32_t color, int side, double x,
                     double y, double w, double h) {
    if (w <= 0 || h <= 0 || style == BorderStyle::None || color == kInvisibleColor) {
        return;
    }
    const bool across = side == 0 || side == 2;
    const double thickness = across ? h : w;
    const bool topLeft = side == 0 || side == 3;
    if (style == BorderStyle::Inset || style == BorderStyle::Outset) {
        color = Shade(color, (style == BorderStyle::Inset) == topLeft ? -0.4 : 0.4);
    }
    SetColor(cr, color);
    if (style == BorderStyle::Dotted || style == BorderStyle::Dashed) {
        const double dash = style == BorderStyle::Dotted ? thickness : std::max(3.0, thickness * 3);
        cairo_save(cr);
        cairo_set_line_width(cr, thickness);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_dash(cr, &dash, 1, 0);
        if (across) {
            cairo_move_to(cr, x, y + h / 2);
            cairo_line_to(cr, x + w, y + h / 2);
        } else {
            cairo_move_to(cr, x + w / 2, y);
            cairo_line_to(cr, x + w / 2, y + h);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    if (style == BorderStyle::Double && thickness >= 3) {
        const double line = std::round(thickness / 3);
        if (across) {
            cairo_rectangle(cr, x, y, w, line);
            cairo_rectangle(cr, x, y + h - line, w, line);
        } else {
            cairo_rectangle(cr, x, y, line, h);
            cairo_rectangle(cr, x + w - line, y, line, h);
        }
        cairo_fill(cr);
        return;
    }
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

}  // namespace

// The first write to a fresh canvas costs as much again as populating it (1.5-2 ms for
// 480x800 on this machine): on a reopen both are done on a side thread while the layout of the
// item shown is read, unless the last book's canvas is there to take.
void RendererImpl::prepareCanvas(int width, int height) {
    takePreparedCanvas();
    if (!canvas_) {
        canvas_ = TakeKeptCanvas(width, height);
    }
    if (width <= 0 || height <= 0 ||
        (canvas_ && cairo_image_surface_get_width(canvas_) == width &&
         cairo_image_surface_get_height(canvas_) == height)) {
        return;
    }
    try {
        canvasMaker_ = std::thread([this, width, height] {
            cairo_surface_t* canvas = CreateMappedSurface(CAIRO_FORMAT_RGB24, width, height);
            if (cairo_surface_status(canvas) == CAIRO_STATUS_SUCCESS) {
                cairo_surface_flush(canvas);
                std::memset(cairo_image_surface_get_data(canvas), 0xFF,
                            static_cast<std::size_t>(cairo_image_surface_get_stride(canvas)) *
                                static_cast<std::size_t>(height));
                cairo_surface_mark_dirty(canvas);
            }
            preparedCanvas_ = canvas;
        });
    } catch (const std::system_error&) {
        // The first paint makes it.
    }
}

// Waits for the side thread; its canvas replaces the last one (the next paint checks the
// size as for any canvas).
void RendererImpl::takePreparedCanvas() {
    if (canvasMaker_.joinable()) {
        canvasMaker_.join();
    }
    if (!preparedCanvas_) {
        return;
    }
    if (cairo_surface_status(preparedCanvas_) == CAIRO_STATUS_SUCCESS) {
        if (canvas_) {
            cairo_surface_destroy(canvas_);
        }
        canvas_ = preparedCanvas_;
        canvasWhite_ = true;
    } else {
        cairo_surface_destroy(preparedCanvas_);
    }
    preparedCanvas_ = nullptr;
}

cairo_scaled_font_t* RendererImpl::scaledFont(const std::string& description) {
    return fonts_.get(text_, description, true);
}

void RendererImpl::keepFontRecipes() {
    if (!fontRecipesKey_.empty() && fonts_.recipesChanged()) {
        StoreCachedRecord(fontRecipesKey_, kFontRecipesTag, WriteFontRecipes(fonts_.recipes()));
    }
    fonts_.recipesKept();
}

void PaintBoxDecorations(cairo_t* cr, const ItemLayout& item, double from, double to,
                         double contentLeft, double dy) {
    for (const BoxDecoration& box : item.boxes) {
        if (box.bottom <= from || box.top >= to) {
            continue;
        }
        double top = std::max<double>(box.top, from), bottom = std::min<double>(box.bottom, to);
        // Edges on whole pixels: a one-pixel border between two pixels would show as a wider,
        // paler line, and the shared edges of neighbouring cells would not meet.
        const double left = std::round(contentLeft + box.x);
        const double width = std::round(contentLeft + box.x + box.width) - left;
        const double y = std::round(top + dy);
        const double height = std::round(bottom + dy) - y;
        auto thickness = [](float border) {
            return border > 0 ? std::max(1.0, std::round(static_cast<double>(border))) : 0.0;
        };
        if (box.hasBackground) {
            SetColor(cr, box.background);
            cairo_rectangle(cr, left, y, width, height);
            cairo_fill(cr);
        }
        auto edge = [&](int side, double x, double ey, double w, double h) {
            PaintBorderSide(cr, box.borderStyle[side], box.borderColor[side], side, x, ey, w, h);
        };
        if (box.top >= from) {
            edge(0, left, y, width, thickness(box.border[0]));
        }
        if (box.bottom <= to) {
            const double bottomEdge = thickness(box.border[2]);
            edge(2, left, y + height - bottomEdge, width, bottomEdge);
        }
        edge(3, left, y, thickness(box.border[3]), height);
        const double rightEdge = thickness(box.border[1]);
        edge(1, left + width - rightEdge, y, rightEdge, height);
    }
}

void PaintLineGlyphs(cairo_t* cr, const ItemLayout& item, const Line& line, double left, double top,
                     const std::vector<cairo_scaled_font_t*>& fonts,
                     std::vector<cairo_glyph_t>& buffer) {
    const Block& block = item.blocks[line.block];
    double baseline = top + line.baseline;
    for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
        const GlyphRun& run = item.glyphRuns[r];
        cairo_scaled_font_t* font = fonts[run.font];
        if (run.color == kInvisibleColor || !font ||
            cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
            continue;
        }
        double y = baseline - run.rise;
        SetColor(cr, run.color);
        buffer.resize(run.count);
        double runLeft = left + run.x0;
        for (std::uint32_t g = 0; g < run.count; ++g) {
            const Glyph& glyph = item.glyphs[run.first + g];
            buffer[g] = {glyph.id, runLeft + glyph.dx8 / 8.0, y};
        }
        if (run.count > 0) {
            cairo_set_scaled_font(cr, font);
            cairo_show_glyphs(cr, buffer.data(), static_cast<int>(buffer.size()));
        }
        if (run.underline || run.lineThrough) {
            double size = item.fonts[block.font].size;
            double thickness = std::max(1.0, std::round(size / 16));
            double at = run.underline ? y + std::max(1.0, size / 10) : y - size * 0.3;
            cairo_rectangle(cr, left + run.x0, std::round(at), run.x1 - run.x0, thickness);
            cairo_fill(cr);
        }
    }
}

bool KeepCanvas(cairo_surface_t*& canvas, int width, int height) {
    if (canvas && (cairo_image_surface_get_width(canvas) != width ||
                   cairo_image_surface_get_height(canvas) != height)) {
        cairo_surface_destroy(canvas);
        canvas = nullptr;
    }
    if (!canvas) {
        canvas = CreateMappedSurface(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(canvas);
            canvas = nullptr;
        }
    }
    return canvas != nullptr;
}

void CopyCanvasToBgr(cairo_surface_t* canvas, unsigned char* pixels, int stride, int width,
                     int height) {
    const unsigned char* source = cairo_image_surface_get_data(canvas);
    int sourceStride = cairo_image_surface_get_stride(canvas);
    for (int y = 0; y < height; ++y) {
        ConvertRow(reinterpret_cast<const std::uint32_t*>(source + y * sourceStride),
                   pixels + static_cast<std::ptrdiff_t>(y) * stride, width);
    }
}

// Backgrounds and borders of the blocks on the screen, cut at its edges.
void RendererImpl::paintBoxes(void* cairo) {
    const ItemLayout& item = items_[current_.item];
    const Screen& screen = item.screens[current_.screen];
    double from = screen.top;
    double to = screen.top + item.contentHeight;
    if (current_.screen + 1 < item.screens.size()) {
        to = std::min(to, static_cast<double>(item.screens[current_.screen + 1].top));
    }
    PaintBoxDecorations(static_cast<cairo_t*>(cairo), item, from, to, item.contentLeft, screenY(0));
}

void RendererImpl::paintScreen(void* cairo) {
    auto* cr = static_cast<cairo_t*>(cairo);
    const ItemLayout& item = items_[current_.item];
    const Screen& screen = item.screens[current_.screen];
    std::vector<cairo_glyph_t> buffer;
    std::vector<cairo_scaled_font_t*> fonts(item.glyphFonts.size(), nullptr);
    // Only the fonts of the runs on this screen are made: the item names every font its text
    // uses, and a page that holds a picture (a cover) draws none of them (making the body font
    // took a millisecond of the first screen).
    std::vector<char> shown(fonts.size(), 0);
    for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
        const Line& line = item.lines[l];
        for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
            if (item.glyphRuns[r].font < shown.size()) {
                shown[item.glyphRuns[r].font] = 1;
            }
        }
    }
    // The fonts the screen was painted with before come from their recipes; a font loaded
    // through Pango needs the faces the book embeds registered first (which drops the fonts
    // made so far).
    bool ready = true;
    for (std::size_t i = 0; i < fonts.size() && ready; ++i) {
        ready = !shown[i] || fonts_.ready(item.glyphFonts[i]);
    }
    if (!ready) {
        ensureItemFonts(current_.item);
    }
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (shown[i]) {
            fonts[i] = scaledFont(item.glyphFonts[i]);
        }
    }
    if (!item.boxes.empty()) {
        paintBoxes(cr);
    }
    for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
        const Line& line = item.lines[l];
        const Block& block = item.blocks[line.block];
        double top = screenY(line.top);
        double left = blockLeft(block);
        if (block.kind == BlockKind::Rule) {
            continue;  // what shows of a rule is its box, painted with the others
        }
        if (!item.images.empty()) {
            paintImages(cr, l);
        }
        PaintLineGlyphs(cr, item, line, left, top, fonts, buffer);
    }
}

void RendererImpl::paint(int xMin, int yMin, int xMax, int yMax, EngineSurface* surface) {
    int width = xMax - xMin;
    int height = yMax - yMin;
    if (!surface || width <= 0 || height <= 0) {
        return;
    }
    if (surface->getPixelLayout() != dpdoc::PL_BGR24) {
        client_->reportRenderError(
            "E_RENDER_PIXEL_LAYOUT the surface's pixel layout is not supported");
        return;
    }
    try {
        // The canvas is taken once the screen is laid out: a first layout has it made on a side
        // thread meanwhile.
        bool laidOut = ensureScreen();
        takePreparedCanvas();
        if (!canvas_) {
            canvas_ = TakeKeptCanvas(width, height);
        }
        if (!KeepCanvas(canvas_, width, height)) {
            throw std::bad_alloc();
        }
        if (laidOut) {
            if (images_ && (current_.item != paintedScreen_.item ||
                            current_.screen != paintedScreen_.screen)) {
                // Another screen: the last one's pictures go before this one's are decoded.
                images_->dropUnused();
            }
            paintedScreen_ = current_;
            takePicturesAhead();
        }
        cairo_t* cr = cairo_create(canvas_);
        std::uint32_t background = 0xFFFFFF;
        if (laidOut && items_[current_.item].hasBackground) {
            background = items_[current_.item].background;
        }
        // A canvas made on the side is white already: filling its megabyte again took 0.8 ms of
        // the first screen.
        const bool blank = canvasWhite_ && cairo_image_surface_get_width(canvas_) == width &&
                           cairo_image_surface_get_height(canvas_) == height;
        canvasWhite_ = false;
        if (!blank || background != 0xFFFFFF) {
            SetColor(cr, background);
            cairo_paint(cr);
        }
        if (laidOut) {
            cairo_translate(cr, -xMin, -yMin);
            cairo_matrix_t base, navigation;
            cairo_matrix_init(&base, base_.a, base_.b, base_.c, base_.d, base_.e, base_.f);
            cairo_matrix_init(&navigation, navigation_.a, navigation_.b, navigation_.c,
                              navigation_.d, navigation_.e, navigation_.f);
            cairo_transform(cr, &navigation);
            cairo_transform(cr, &base);
            paintScreen(cr);
        }
        if (images_) {
            images_->dropUnused();
        }
        releaseLayoutsNotShown();
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status != CAIRO_STATUS_SUCCESS) {
            throw std::bad_alloc();
        }
        cairo_surface_flush(canvas_);

        int stride = 0;
        unsigned char* pixels = surface->lockPixels(xMin, yMin, width, height, &stride);
        if (!pixels || stride < width * 3) {
            if (pixels) {
                surface->unlockPixels();
            }
            client_->reportRenderError("E_RENDER_SURFACE the surface refused its pixels");
            return;
        }
        CopyCanvasToBgr(canvas_, pixels, stride, width, height);
        surface->unlockPixels();
        keepFontRecipes();
        if (trimAfterPaint_) {
            trimAfterPaint_ = false;
            trimHeap();
        }
    } catch (const std::bad_alloc&) {
        client_->reportRenderError("E_RENDER_OUT_OF_MEMORY painting ran out of memory");
    }
}

}  // namespace engine
