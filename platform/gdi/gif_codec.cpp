// GIF through giflib: the first frame, composed onto a transparent canvas of the screen size.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/image_codec.h"

namespace platform {
namespace {

struct ReadSource {
    const std::uint8_t* data;
    size_t size;
    size_t offset;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<ReadSource*>(gif->UserData);
    const size_t left = source->size - source->offset;
    const size_t n = length < 0 ? 0 : std::min(left, static_cast<size_t>(length));
    std::memcpy(out, source->data + source->offset, n);
    source->offset += n;
    return static_cast<int>(n);
}

// The first frame of a GIF as its blocks say, read before giflib: giflib allocates each frame's
// raster at the size its descriptor gives (a 42-byte file asked for 2 GB) and reads every
// frame, where only the first is shown.
struct FirstFrame {
    bool found = false;
    int width = 0, height = 0;
    size_t end = 0;  // past its image data (or the file's end)
};

FirstFrame FindFirstFrame(const std::uint8_t* data, size_t size) {
    FirstFrame frame;
    auto skipSubBlocks = [&](size_t at) {
        while (at < size && data[at] != 0) {
            at += 1 + data[at];
        }
        return std::min(at + 1, size);
    };
    auto colourTable = [](std::uint8_t flags) -> size_t {
        return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0;
    };
    if (size < 13) {
        return frame;
    }
    size_t at = 13 + colourTable(data[10]);
    while (at < size) {
        if (data[at] == 0x21) {  // an extension: its label, then sub-blocks
            at = skipSubBlocks(at + 2);
        } else if (data[at] == 0x2C && at + 10 <= size) {
            frame.found = true;
            frame.width = data[at + 5] | (data[at + 6] << 8);
            frame.height = data[at + 7] | (data[at + 8] << 8);
            // The local colour table, the LZW code size, then the image's sub-blocks.
            frame.end = skipSubBlocks(at + 10 + colourTable(data[at + 9]) + 1);
            return frame;
        } else {
            break;
        }
    }
    return frame;
}

}  // namespace

bool DecodeGif(const void* data, size_t size, DecodedImage* image, std::string* error) {
    std::string ignored;
    std::string& err = error ? *error : ignored;
    if (!data || size < 6 || std::memcmp(data, "GIF8", 4) != 0) {
        err = "not a GIF file";
        return false;
    }
    const FirstFrame first = FindFirstFrame(static_cast<const std::uint8_t*>(data), size);
    if (first.found) {
        if (static_cast<long long>(first.width) * first.height > kMaxImagePixels) {
            err = "GIF frame too large";
            return false;
        }
        // The frames after the first are never read (giflib stops at the end of the bytes).
        size = first.end;
    }
    ReadSource source{static_cast<const std::uint8_t*>(data), size, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &code);
    if (!gif) {
        err = "bad GIF";
        return false;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        // A truncated file may still hold a whole first frame.
        if (gif->ImageCount < 1 || !gif->SavedImages[0].RasterBits) {
            DGifCloseFile(gif, &code);
            err = "bad GIF";
            return false;
        }
    }
    const int width = gif->SWidth, height = gif->SHeight;
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxImagePixels ||
        !map || !frame.RasterBits) {
        DGifCloseFile(gif, &code);
        err = "bad GIF";
        return false;
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    DecodedImage result;
    result.width = width;
    result.height = height;
    result.format = ImagePixelFormat::Indexed8;
    result.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < desc.Height; ++y) {
        const int ty = desc.Top + y;
        if (ty < 0 || ty >= height) {
            continue;
        }
        for (int x = 0; x < desc.Width; ++x) {
            const int tx = desc.Left + x;
            if (tx < 0 || tx >= width) {
                continue;
            }
            const int index = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
            if (index == control.TransparentColor || index >= map->ColorCount) {
                continue;
            }
            const GifColorType& c = map->Colors[index];
            std::uint8_t* p = result.pixels.data() + (static_cast<size_t>(ty) * width + tx) * 4;
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = 255;
        }
    }
    DGifCloseFile(gif, &code);
    *image = std::move(result);
    return true;
}

}  // namespace platform
