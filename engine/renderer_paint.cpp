// Painting the current screen into the program's 24-bit surface.

#include <pango/pangocairo.h>

#include <new>

#include "engine/renderer_impl.h"

namespace engine {

namespace {

void SetColor(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

}  // namespace

void RendererImpl::paintScreen(void* cairo) {
    auto* cr = static_cast<cairo_t*>(cairo);
    const ItemLayout& item = items_[current_.item];
    const Screen& screen = item.screens[current_.screen];
    for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
        const Line& line = item.lines[l];
        const Block& block = item.blocks[line.block];
        double top = screenY(line.top);
        if (block.kind == BlockKind::Rule) {
            SetColor(cr, block.color);
            double thickness = line.height / 3;
            cairo_rectangle(cr, blockLeft(block), top + thickness, block.width, thickness);
            cairo_fill(cr);
            continue;
        }
        const ShapedBlock& shape = shaped(line.block);
        std::uint32_t lineInBlock = l - block.firstLine;
        if (lineInBlock >= shape.lines.size()) {
            continue;
        }
        cairo_move_to(cr, blockLeft(block) + shape.lineX[lineInBlock], top + line.baseline);
        pango_cairo_show_layout_line(cr, shape.lines[lineInBlock]);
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
        if (canvas_ && (cairo_image_surface_get_width(canvas_) != width ||
                        cairo_image_surface_get_height(canvas_) != height)) {
            cairo_surface_destroy(canvas_);
            canvas_ = nullptr;
        }
        if (!canvas_) {
            canvas_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            if (cairo_surface_status(canvas_) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(canvas_);
                canvas_ = nullptr;
                throw std::bad_alloc();
            }
        }
        bool laidOut = ensureScreen();
        cairo_t* cr = cairo_create(canvas_);
        std::uint32_t background = 0xFFFFFF;
        if (laidOut && items_[current_.item].hasBackground) {
            background = items_[current_.item].background;
        }
        SetColor(cr, background);
        cairo_paint(cr);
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
        const unsigned char* source = cairo_image_surface_get_data(canvas_);
        int sourceStride = cairo_image_surface_get_stride(canvas_);
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(source + y * sourceStride);
            unsigned char* out = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = in[x];
                out[0] = static_cast<unsigned char>(pixel);
                out[1] = static_cast<unsigned char>(pixel >> 8);
                out[2] = static_cast<unsigned char>(pixel >> 16);
                out += 3;
            }
        }
        surface->unlockPixels();
    } catch (const std::bad_alloc&) {
        client_->reportRenderError("E_RENDER_OUT_OF_MEMORY painting ran out of memory");
    }
}

}  // namespace engine
