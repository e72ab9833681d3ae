#pragma once

// Pictures and resource modules made in code for the control tests.

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/gdi/image_codec.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"
#include "tests/support/solid_image.h"

namespace controltest {

using tqtest::SolidImage;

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
