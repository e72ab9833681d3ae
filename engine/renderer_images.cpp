// Painting the pictures of the current screen: decoded when first painted, at their box's size,
// and kept in the renderer's picture cache.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/content_hash.h"
#include "engine/image_cache.h"
#include "engine/image_decoder.h"
#include "engine/renderer_impl.h"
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

}  // namespace

void RendererImpl::SurfaceRelease::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

cairo_surface_t* RendererImpl::decodePicture(std::uint32_t itemIndex, const ImageBox& image) const {
    std::string bytes, error;
    if (!core_->book->imageBytes(itemIndex, image.source, bytes)) {
        return nullptr;
    }
    if (IsSvg(bytes)) {
        bytes = EmbedSvgPictures(bytes, svgPictureReader(itemIndex, image.source));
    }
    return RenderImage(bytes, PixelSize(image.width), PixelSize(image.height), &error);
}

std::vector<RendererImpl::DecodedPicture> RendererImpl::decodeScreenPictures(
    std::uint32_t itemIndex, const ItemLayout& item, std::uint32_t screenIndex) const {
    std::vector<DecodedPicture> pictures;
    if (item.images.empty() || screenIndex >= item.screens.size()) {
        return pictures;
    }
    const Screen& screen = item.screens[screenIndex];
    for (std::uint32_t l = screen.firstLine; l < screen.endLine && l < item.lines.size(); ++l) {
        auto [first, end] = ImagesOnLine(item, item.lines[l]);
        for (auto it = first; it != end; ++it) {
            std::string key = PictureKey(itemIndex, *it);
            bool seen = std::any_of(pictures.begin(), pictures.end(),
                                    [&](const DecodedPicture& p) { return p.key == key; });
            if (!seen) {
                pictures.push_back({key, SurfacePtr(decodePicture(itemIndex, *it))});
            }
        }
    }
    return pictures;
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
            // An unreadable picture leaves a frame where it would have been.
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
            cairo_stroke(cr);
            cairo_restore(cr);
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
