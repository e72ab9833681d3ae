#pragma once

// A book's first screen as the engine's tests compare them: 300x400 pixels at font size 16.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/render/simple_host.h"

namespace enginetest {

// Opens the book in `host` and paints its first screen; the pixels (of a blank
// screen when it does not open, which fails the test).
inline std::vector<unsigned char> PaintFirstScreen(tqrender::SimpleHost& host,
                                                   const std::string& book) {
    const char* const url = "file:///books/b.epub";
    host.addResource(url, "application/epub+zip", book);
    EXPECT_TRUE(host.open(url));
    tqrender::BgrSurface surface(300, 400);
    if (host.renderer()) {
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(300, 400, true);
        host.renderer()->paint(0, 0, 300, 400, &surface);
    }
    return surface.bytes();
}

}  // namespace enginetest
