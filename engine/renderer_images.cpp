// Painting the pictures of the current screen: decoded when first painted, at their box's size,
// and kept in the renderer's picture cache.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "engine/content_hash.h"
#include "engine/font_set_warm_up.h"
#include "engine/image_cache.h"
#include "engine/image_decoder.h"
#include "engine/renderer_impl.h"
#include "engine/svg_cost.h"
#include "engine/svg_markup.h"
#include "engine/url_text.h"

namespace engine {

namespace {

// The pictures whose characters lie on a line.
std::pair<std::vector<ImageBox>::const_iterator, std::vector<ImageBox>::const_iterator>
ImagesOnLine(const ItemLayout& item, const Line& line) {
    auto first = std::lower_bound(
        item.images.begin(), item.images.end(), line, [](const ImageBox& image, const Line& l) {
            return image.block < l.block || (image.block == l.block && image.byte < l.startByte);
        });
    auto end = first;
    while (end != item.images.end() && end->block == line.block && end->byte < line.endByte) {
        ++end;
    }
    return {first, end};
}

int PixelSize(float size) {
    return static_cast<int>(std::lround(size));
}

std::string PictureKey(std::uint32_t itemIndex, const ImageBox& image) {
    // A data URL can be megabytes: long references are keyed by their hash.
    return std::to_string(itemIndex) + ':' + std::to_string(PixelSize(image.width)) + 'x' +
           std::to_string(PixelSize(image.height)) + ':' +
           (image.source.size() > 256 ? ContentHash().add(image.source).hex() : image.source);
}

// An unreadable picture leaves a light frame where it would have been, with its alt text
// inside as far as it fits.
void PaintMissingPicture(cairo_t* cr, double x, double y, int width, int height,
                         const std::string& alt, double fontPixels) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    const int inset = 3;
    if (!alt.empty() && width > 2 * inset && height > 2 * inset) {
        cairo_rectangle(cr, x + inset, y + inset, width - 2 * inset, height - 2 * inset);
        cairo_clip(cr);
        // Pango's own font map: its first use starts fontconfig unless the warm-up has.
        WaitForFontSetWarmUp();
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_absolute_size(font, std::max(fontPixels, 6.0) * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, (width - 2 * inset) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, alt.data(), static_cast<int>(alt.size()));
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        cairo_move_to(cr, x + inset, y + inset);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_restore(cr);
}

}  // namespace

cairo_surface_t* RendererImpl::decodePicture(std::uint32_t itemIndex, const ImageBox& image) const {
    std::string bytes, error;
    if (core_->book->pictureTooCostly(itemIndex, image.source) ||
        !core_->book->imageBytes(itemIndex, image.source, bytes)) {
        return nullptr;
    }
    const int width = PixelSize(image.width), height = PixelSize(image.height);
    if (IsSvg(bytes)) {
        // Refused before its pictures are read into it (that parses it whole).
        if (SvgTooCostly(bytes, width, height)) {
            core_->book->notePictureTooCostly(itemIndex, image.source);
            return nullptr;
        }
        bytes = EmbedSvgPictures(bytes, svgPictureReader(itemIndex, image.source));
        // librsvg draws the picture's text through Pango, whose first font map would start
        // fontconfig beside the warm-up (a picture decoded beside the layout comes that early).
        WaitForFontSetWarmUp();
    }
    return RenderImage(bytes, width, height, &error);
}

PictureWatch RendererImpl::watchFirstScreenPictures(std::uint32_t itemIndex, float screenHeight) {
    return [this, itemIndex, screenHeight](const ImageBox& image, float leastTop) {
        if (leastTop < screenHeight) {
            picturesAhead_.add(PictureKey(itemIndex, image), [this, itemIndex, image] {
                return decodePicture(itemIndex, image);
            });
        }
    };
}

void RendererImpl::takePicturesAhead() {
    if (picturesAhead_.empty()) {
        return;
    }
    const ItemLayout& item = items_[current_.item];
    std::set<std::string> keys;
    if (current_.screen < item.screens.size()) {
        const Screen& screen = item.screens[current_.screen];
        for (std::uint32_t l = screen.firstLine; l < screen.endLine && l < item.lines.size(); ++l) {
            auto [first, end] = ImagesOnLine(item, item.lines[l]);
            for (auto it = first; it != end; ++it) {
                keys.insert(PictureKey(current_.item, *it));
            }
        }
    }
    if (keys.empty()) {
        // Not waited for: those decoded may be on the next screen painted, and the rest go with
        // the layout.
        return;
    }
    if (!images_) {
        images_ = std::make_unique<ImageCache>();
    }
    picturesAhead_.handOver(keys, *images_);
}

void RendererImpl::paintImages(void* cairo, std::uint32_t lineIndex) {
    auto* cr = static_cast<cairo_t*>(cairo);
    const ItemLayout& item = items_[current_.item];
    const Line& line = item.lines[lineIndex];
    const Block& block = item.blocks[line.block];
    auto [first, end] = ImagesOnLine(item, line);
    for (auto it = first; it != end; ++it) {
        const ImageBox& image = *it;
        // Where the line breaker put the picture's character.
        const ShapedBlock& shapedBlock = shaped(line.block);
        std::uint32_t row = lineIndex - block.firstLine;
        if (row >= shapedBlock.carets.size()) {
            continue;
        }
        const std::vector<CharBox>& carets = shapedBlock.carets[row];
        auto caret = std::find_if(carets.begin(), carets.end(),
                                  [&](const CharBox& c) { return c.byte == image.byte; });
        if (caret == carets.end()) {
            continue;
        }
        double x = std::round(blockLeft(block) + caret->x0);
        double y = std::round(screenY(line.top) + line.baseline - image.height);
        const int width = PixelSize(image.width);
        const int height = PixelSize(image.height);
        if (!images_) {
            images_ = std::make_unique<ImageCache>();
        }
        const std::uint32_t itemIndex = current_.item;
        cairo_surface_t* picture = images_->get(PictureKey(itemIndex, image),
                                                [&] { return decodePicture(itemIndex, image); });
        if (!picture) {
            PaintMissingPicture(cr, x, y, width, height, image.alt, fontSize_ * 0.8);
            // Noted when it was found unreadable (here or by the layout): the list hears of it.
            core_->book->notePictureUnreadable(itemIndex, image.source);
            for (const std::string& warning : core_->book->styles().takeWarnings()) {
                core_->reportError(warning);
            }
            continue;
        }
        cairo_save(cr);
        cairo_set_source_surface(cr, picture, x, y);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

// The pictures an SVG refers to are files of the container next to it: next to the content
// document for an svg written inside it (a data URL), next to the SVG file otherwise. Nothing
// outside the container, nothing from the network.
SvgPictureReader RendererImpl::svgPictureReader(std::uint32_t itemIndex,
                                                const std::string& source) const {
    const Book& book = *core_->book;
    std::optional<std::string> folder = FolderOf(book.itemPath(itemIndex));
    if (source.rfind("data:", 0) != 0) {
        auto file = ResolveReference(*folder, source);
        folder = file ? std::optional<std::string>(FolderOf(file->path)) : std::nullopt;
    }
    return [&book, folder](const std::string& reference, std::string& bytes) {
        if (!folder) {
            return false;
        }
        auto resolved = ResolveReference(*folder, reference);
        return resolved && !resolved->path.empty() && book.entryBytes(resolved->path, bytes);
    };
}

}  // namespace engine
