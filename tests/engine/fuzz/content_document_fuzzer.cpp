// libFuzzer target: a content document with its style sheet, as a book opened from memory:
// laid out at 480x800, every screen painted (up to a bound), links followed, taps tried and a
// screen's location resolved again. The input is the document, a NUL, then the style sheet
// (the seeds link it as style.css).

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/engine/fuzz/fuzz_book.h"
#include "tools/render/simple_host.h"

namespace {

constexpr int kMostScreens = 12;

void Release(EngineLocation* location) {
    if (location) {
        location->release();
    }
}

void FollowLinks(EngineRenderer& renderer) {
    const int links = renderer.getLinkCount();
    for (int i = 0; i < links && i < 3; ++i) {
        EngineLocation *begin = nullptr, *end = nullptr, *target = nullptr;
        if (renderer.getLinkInfo(i, &begin, &end, &target)) {
            if (EngineRange* range = begin && end ? renderer.createRange(begin, end) : nullptr) {
                range->release();
            }
            if (target) {
                renderer.navigateToLocation(target);
            }
        }
        Release(begin);
        Release(end);
        Release(target);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    enginefuzz::PrepareProcess();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string book = enginefuzz::BookAround(
        input.substr(0, split), split == std::string::npos ? "" : input.substr(split + 1));
    tqrender::SimpleHost host;
    host.addResource("file:///fuzz/content.epub", "application/epub+zip", book);
    if (!host.open("file:///fuzz/content.epub")) {
        return 0;
    }
    EngineRenderer& renderer = *host.renderer();
    EngineDocument& document = *host.document();
    renderer.setFontSize(16);
    renderer.setViewport(480, 800, true);
    tqrender::BgrSurface surface(480, 800);
    int screens = 0;
    do {
        renderer.paint(0, 0, 480, 800, &surface);
        EngineLocation* tapped = nullptr;
        renderer.hitTest(100, 120, 0, &tapped);
        Release(tapped);
        // A screen's location, written and read back, gives that screen again.
        if (EngineLocation* here = renderer.getCurrentLocation()) {
            EngineLocation* again = document.getLocationFromBookmark(here->getBookmark());
            if (again) {
                renderer.navigateToLocation(again);
            }
            Release(again);
            here->release();
        }
    } while (++screens < kMostScreens && renderer.nextScreen());
    FollowLinks(renderer);
    renderer.previousScreen();
    renderer.paint(0, 0, 480, 800, &surface);
    return 0;
}
