/*
 * Lays out one HTML fragment as a single tall column and paints horizontal slices of it onto a BGR
 * surface. layOut wraps the fragment in a UTF-8 document, sets up styles in cascade order and
 * builds an ItemLayout whose height sets height(). paint then draws a slice through drawSlice onto
 * a cairo canvas kept in the Painter and copies it into the locked surface rectangle. The
 * Painter's text context and font cache are shared by layout and painting, so layOut must run
 * before paint.
 */
#include "engine/fragment_layout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/book_styles.h"
#include "engine/css.h"
#include "engine/dom.h"
#include "engine/flow_paint.h"
#include "engine/layout_builder.h"
#include "engine/paint_fonts.h"
#include "engine/text_context.h"

namespace engine {

namespace {

// The flow has no screens: a height no text reaches keeps it on one, while the limits that
// follow the screen's height (pictures, table rows) stay out of the way.
constexpr float kUnboundedHeight = 1.0e6f;

// The fragment goes into a body of its own. The declared encoding keeps the HTML parser, which
// reads markup that is not well-formed, from taking the UTF-8 bytes for Latin-1.
std::string AsDocument(std::string_view html) {
    std::string document =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>"
        "</head><body>";
    document.append(html);
    document += "</body></html>";
    return document;
}

}  // namespace

// Owns the canvas and destroys it with the layout; the text context and fonts persist between
// slices.
struct FragmentLayout::Painter {
    TextContext text;
    PaintFonts fonts;
    cairo_surface_t* canvas = nullptr;

    ~Painter() {
        if (canvas) {
            cairo_surface_destroy(canvas);
        }
    }
};

FragmentLayout::FragmentLayout() : painter_(std::make_unique<Painter>()) {}

FragmentLayout::~FragmentLayout() = default;

// On running out of memory the layout and height are cleared, so paint never draws a half-built
// layout.
bool FragmentLayout::layOut(std::string_view html, int width, const FragmentOptions& options) {
    try {
        return tryLayOut(html, width, options);
    } catch (const std::bad_alloc&) {
        item_ = ItemLayout();
        height_ = 0;
        return false;
    }
}

bool FragmentLayout::tryLayOut(std::string_view html, int width, const FragmentOptions& options) {
    width_ = std::max(width, 0);
    padding_ = std::max(options.padding, 0.0f);
    // Padding that leaves no room for text gives way.
    if (width_ - 2 * padding_ < options.fontSize * 4) {
        padding_ = 0;
    }
    const float contentWidth = std::max(static_cast<float>(width_) - 2 * padding_, 1.0f);
    const std::unique_ptr<Dom> dom = Dom::Parse(AsDocument(html));
    // Sheets the fragment embeds apply; those it links would need files, and none are read.
    BookStyles styles([](const std::string&, std::string&) { return false; });
    const StyleSheet viewerSheet = ParseStyleSheet(options.viewerSheet);
    StyleResolver resolver(options.fontSize, options.dpi, contentWidth);
    resolver.setViewport(static_cast<float>(width_), kUnboundedHeight);
    // Order of addition is cascade order: the engine's defaults, then the viewer's sheet, then
    // sheets the fragment embeds.
    resolver.addSheet(&DefaultStyleSheet(), StyleOrigin::Engine);
    resolver.addSheet(&viewerSheet, StyleOrigin::Engine);
    for (const StyleSheet* sheet : styles.sheetsFor("fragment.html", *dom)) {
        resolver.addSheet(sheet, StyleOrigin::Book);
    }
    LayoutParams params;
    params.contentWidth = contentWidth;
    params.contentHeight = kUnboundedHeight;
    params.rootFontSize = options.fontSize;
    params.dpi = options.dpi;
    item_ = LayoutItem(painter_->text, *dom, resolver, ImageSizer(), params);

    // The flow's bottom is the lowest line or box; an empty fragment gets height 0 with no padding
    // added.
    float bottom = 0;
    for (const Line& line : item_.lines) {
        bottom = std::max(bottom, line.top + line.height);
    }
    for (const BoxDecoration& box : item_.boxes) {
        bottom = std::max(bottom, box.bottom);
    }
    // Padding goes above and below: a bottom of 412.3 with padding 10 gives ceil(432.3) = 433.
    height_ = bottom > 0 ? static_cast<int>(std::ceil(bottom + 2 * padding_)) : 0;
    return true;
}

bool FragmentLayout::drawSlice(cairo_surface_t* canvas, int top, int left) {
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(canvas), cairo_destroy);
    cairo_t* cr = context.get();
    // The canvas is first filled with the layout's background, or white when it has none, so rows
    // past the flow show it.
    const std::uint32_t background = item_.hasBackground ? item_.background : 0xFFFFFF;
    cairo_set_source_rgb(cr, ((background >> 16) & 0xFF) / 255.0,
                         ((background >> 8) & 0xFF) / 255.0, (background & 0xFF) / 255.0);
    cairo_paint(cr);
    // Canvas column 0 shows flow column `left`.
    cairo_translate(cr, -left, 0);
    try {
        // Flow row y shows on canvas row y + dy.
        const double dy = padding_ - top;
        const double from = top - padding_;
        const double to = from + cairo_image_surface_get_height(canvas);
        PaintBoxDecorations(cr, item_, from, to, padding_, dy);
        // Cairo fonts are looked up once per slice, indexed as the layout's glyph fonts.
        std::vector<cairo_scaled_font_t*> fonts(item_.glyphFonts.size(), nullptr);
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            fonts[i] = painter_->fonts.get(painter_->text, item_.glyphFonts[i]);
        }
        std::vector<cairo_glyph_t> buffer;
        for (const Line& line : item_.lines) {
            const Block& block = item_.blocks[line.block];
            // Only lines overlapping [from, to) are painted; rule blocks carry no glyphs.
            if (line.top >= to || line.top + line.height <= from || block.kind == BlockKind::Rule) {
                continue;
            }
            PaintLineGlyphs(cr, item_, line, padding_ + block.x, line.top + dy, fonts, buffer);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool FragmentLayout::paint(int top, int xMin, int yMin, int xMax, int yMax,
                           EngineSurface* surface) {
    const int width = xMax - xMin;
    const int height = yMax - yMin;
    // Only 3-byte BGR surfaces are painted.
    if (!surface || width <= 0 || height <= 0 || surface->getPixelLayout() != dpdoc::PL_BGR24) {
        return false;
    }
    if (!KeepCanvas(painter_->canvas, width, height)) {
        return false;
    }
    cairo_surface_t* canvas = painter_->canvas;
    if (!drawSlice(canvas, top, xMin)) {
        return false;
    }
    cairo_surface_flush(canvas);

    int stride = 0;
    unsigned char* pixels = surface->lockPixels(xMin, yMin, width, height, &stride);
    if (!pixels) {
        return false;
    }
    // Rows take 3 bytes per pixel: 100 pixels need a stride of at least 300.
    const bool fits = stride >= width * 3;
    if (fits) {
        CopyCanvasToBgr(canvas, pixels, stride, width, height);
    }
    // Unlocked whether or not the copy fitted.
    surface->unlockPixels();
    return fits;
}

}  // namespace engine
