#pragma once

// Pictures and resource modules made in code for the control tests.

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/gdi/image_codec.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"

namespace controltest {

// A picture filled with one premultiplied colour.
inline platform::DecodedImage Solid(int width, int height, std::uint8_t r, std::uint8_t g,
                                    std::uint8_t b, std::uint8_t a = 255) {
    platform::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = b;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = r;
        image.pixels[i + 3] = a;
    }
    return image;
}

inline std::string Png(const platform::DecodedImage& image, bool alpha) {
    std::string png;
    platform::EncodePng(image, alpha, &png);
    return png;
}

// Writes a module file and returns its path.
inline std::wstring WriteModule(const std::string& path,
                                const std::vector<platform::ModuleEntry>& entries) {
    std::string bytes, error;
    platform::SerializeModule(entries, &bytes, &error);
    platform::WriteFileAtomically(path, bytes);
    return platform::Utf8ToWide(path);
}

inline HINSTANCE LoadModule(const std::wstring& path) {
    return LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

}  // namespace controltest
