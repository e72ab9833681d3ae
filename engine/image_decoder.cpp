/*
 * Chooses how to turn a picture's bytes into a Cairo surface of a given size. A picture counts as
 * SVG when its first element, after a byte-order mark, spaces and <?…> or <!…> markup, is svg;
 * everything else is treated as raster. An SVG passes SvgTooCostly first and is then drawn by the
 * plain renderer when ReadPlainSvg accepts it, and by librsvg otherwise. A raster picture has its
 * header size checked against kMaxBookImagePixels. One no smaller than the box is streamed through
 * AreaScaler row by row; otherwise, when streaming fails, or for WebP, it is decoded whole and
 * scaled by Cairo.
 */
#include "engine/image_decoder.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/image_scaler.h"
#include "engine/image_size.h"
#include "engine/mapped_surface.h"
#include "engine/svg_cost.h"
#include "engine/svg_librsvg.h"
#include "engine/svg_plain.h"
#include "engine/webp_image.h"
#include "platform/gdi/image_codec.h"

namespace engine {

namespace {

// Screens are small: a box larger than this is a layout fault, not something to allocate.
constexpr int kMaxBoxSide = 8192;

// Returns an empty view when a <? or <! has no closing '>', so IsSvg then answers false.
std::string_view SkipSpaceAndMarkup(std::string_view bytes) {
    std::size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        i = 3;
    }
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (bytes.substr(i, 2) == "<?" || bytes.substr(i, 2) == "<!") {
            std::size_t close = bytes.find('>', i);
            if (close == std::string_view::npos) {
                return {};
            }
            i = close + 1;
        } else {
            break;
        }
    }
    return bytes.substr(i);
}

std::optional<std::pair<float, float>> SvgSize(std::string_view bytes) {
    if (SvgTooCostly(bytes)) {
        return std::nullopt;
    }
    // A plain picture's size is read without loading librsvg, which may never be needed.
    std::unique_ptr<PlainSvg> plain = ReadPlainSvg(bytes);
    auto size = plain ? plain->size() : LibrsvgPictureSize(bytes);
    // A declared side beyond four times kMaxBoxSide (32768) is scaled down with the aspect ratio
    // kept: 65536 x 1000 becomes 32768 x 500.
    if (size && (size->first > kMaxBoxSide * 4 || size->second > kMaxBoxSide * 4)) {
        float scale = kMaxBoxSide * 4 / std::max(size->first, size->second);
        size->first *= scale;
        size->second *= scale;
    }
    return size;
}

cairo_surface_t* NewSurface(int width, int height) {
    // Cairo returns a surface object even when creation fails, and that object must still be
    // destroyed; this turns it into null so callers test one thing.
    cairo_surface_t* surface = CreateMappedSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

cairo_surface_t* RenderSvg(std::string_view bytes, int width, int height, std::string* error) {
    // Unlike the check in SvgSize, this one is given the box's width and height.
    if (SvgTooCostly(bytes, width, height)) {
        *error = "SVG picture too complex to draw";
        return nullptr;
    }
    std::unique_ptr<PlainSvg> plain = ReadPlainSvg(bytes);
    cairo_surface_t* surface = NewSurface(width, height);
    if (!surface) {
        *error = "out of memory";
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    bool drawn = true;
    // Only the librsvg path can report a failure here; the plain renderer's paint gives no result
    // to check.
    if (plain) {
        plain->paint(cr, width, height);
    } else {
        drawn = DrawWithLibrsvg(bytes, cr, width, height, error);
    }
    cairo_destroy(cr);
    if (!drawn) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// A picture at least as large as its box is scaled down while it is decoded (a JPEG first by its
// own DCT scaling), so the whole picture is never held. Null when that did not work out (a
// damaged file, a picture smaller than it claimed): the caller decodes it whole.
cairo_surface_t* RenderRasterStreamed(std::string_view bytes, int width, int height) {
    cairo_surface_t* surface = NewSurface(width, height);
    if (!surface) {
        return nullptr;
    }
    // The scaler writes into the surface's memory directly, so Cairo is flushed before and told of
    // the change with mark_dirty after.
    cairo_surface_flush(surface);
    AreaScaler scaler(cairo_image_surface_get_data(surface), width, height,
                      cairo_image_surface_get_stride(surface));
    std::string error;
    // On a failed decode or an incomplete scaler, the surface is destroyed and null is returned,
    // so RenderRaster decodes the picture whole instead.
    if (!platform::DecodeImageRows(bytes.data(), bytes.size(), width, height, scaler, &error) ||
        !scaler.complete()) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* RenderRaster(std::string_view bytes, int width, int height, std::string* error) {
    auto declared = ImageSizeFromHeader(bytes);
    if (!declared || declared->first <= 0 || declared->second <= 0) {
        *error = "unknown picture format";
        return nullptr;
    }
    // The header's size is checked before any decoding, so a forged size is refused cheaply: 6000
    // x 5000 is 30,000,000 pixels, over the 25,000,000 allowed.
    if (static_cast<long long>(declared->first) * declared->second > kMaxBookImagePixels) {
        *error = "picture too large";
        return nullptr;
    }
    const bool webp = IsWebp(bytes);
    // Streaming only scales down. A picture smaller than the box on either side, or a WebP, takes
    // the whole-decode path below.
    if (!webp && declared->first >= width && declared->second >= height) {
        if (cairo_surface_t* surface = RenderRasterStreamed(bytes, width, height)) {
            return surface;
        }
    }
    platform::DecodedImage image;
    if (webp ? !DecodeWebp(bytes, &image, error)
             : !platform::DecodeImage(bytes.data(), bytes.size(), &image, error)) {
        return nullptr;
    }
    // The decoded size is checked again because it can differ from what the header declared.
    if (image.width <= 0 || image.height <= 0 ||
        static_cast<long long>(image.width) * image.height > kMaxBookImagePixels) {
        *error = "picture too large";
        return nullptr;
    }
    // The codec's rows are premultiplied B,G,R,A bytes: Cairo's ARGB32 on little-endian
    // machines, wrapped without a copy.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "B,G,R,A bytes are Cairo's ARGB32");
    // `source` wraps image.pixels without copying, so it is destroyed on every path before `image`
    // goes out of scope.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        image.pixels.data(), CAIRO_FORMAT_ARGB32, image.width, image.height, image.width * 4);
    cairo_surface_t* surface = NewSurface(width, height);
    if (!surface || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        if (surface) {
            cairo_surface_destroy(surface);
        }
        *error = "out of memory";
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Scaling the context maps the whole source onto the box: a 1000 x 500 picture drawn into 250
    // x 125 is scaled by 0.25 each way.
    cairo_scale(cr, static_cast<double>(width) / image.width,
                static_cast<double>(height) / image.height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // EXTEND_PAD repeats the edge pixels past the source, so filtering at the borders does not
    // fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_flush(surface);
    return surface;
}

}  // namespace

bool IsSvg(std::string_view bytes) {
    std::string_view rest = SkipSpaceAndMarkup(bytes);
    return rest.substr(0, 4) == "<svg" || rest.substr(0, 8) == "<svg:svg";
}

std::optional<std::pair<float, float>> IntrinsicImageSize(std::string_view bytes) {
    // SvgSize gives nullopt for an SVG that is too costly. A raster size needs positive header
    // dimensions and is converted to float.
    if (IsSvg(bytes)) {
        return SvgSize(bytes);
    }
    auto size = ImageSizeFromHeader(bytes);
    if (!size || size->first <= 0 || size->second <= 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<float>(size->first), static_cast<float>(size->second));
}

cairo_surface_t* RenderImage(std::string_view bytes, int width, int height, std::string* error) {
    // A null `error` is pointed at a local string so the helpers can always write to it.
    std::string ignored;
    if (!error) {
        error = &ignored;
    }
    // Checked before dispatch, so no helper allocates a surface with a zero or negative side or
    // one larger than kMaxBoxSide.
    if (width <= 0 || height <= 0 || width > kMaxBoxSide || height > kMaxBoxSide) {
        *error = "picture box out of range";
        return nullptr;
    }
    return IsSvg(bytes) ? RenderSvg(bytes, width, height, error)
                        : RenderRaster(bytes, width, height, error);
}

}  // namespace engine
