// libFuzzer target: the reading-location text (as stored with a product and sent by the sync
// service) resolved against a small book of nested elements, followed, and written back: the
// location written for where it led resolves to that same place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/engine/epub_builder.h"
#include "tests/engine/fuzz/fuzz_book.h"
#include "tools/render/simple_host.h"

namespace {

// Each location text the document cannot read stays in its error list for the document's
// life, so the book is opened afresh now and then to bound the memory of a long run.
constexpr int kInputsPerOpening = 20000;

std::unique_ptr<tqrender::SimpleHost> OpenBook() {
    enginefuzz::PrepareProcess();
    auto host = std::make_unique<tqrender::SimpleHost>();
    host->addResource(
        "file:///fuzz/places.epub", "application/epub+zip",
        enginetest::BuildBook({
            {"OEBPS/c1.xhtml", "<h1 id=\"top\">One</h1><p>" + enginetest::Words(300) +
                                   "</p><div><p>deep <b>bold <i>text</i></b></p></div>"},
            {"OEBPS/c 2.xhtml", "<p id=\"x\">Two \U0001F40B whale</p><ol><li>a</li></ol>"},
        }));
    if (!host->open("file:///fuzz/places.epub")) {
        abort();
    }
    host->renderer()->setViewport(480, 800, true);
    return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static std::unique_ptr<tqrender::SimpleHost> host;
    static int inputs = 0;
    if (!host || ++inputs % kInputsPerOpening == 0) {
        host.reset();
        host = OpenBook();
    }
    host->documentErrors.clear();  // the host keeps what it is told; one input's worth at a time
    const std::string text(reinterpret_cast<const char*>(data), size);
    EngineLocation* location = host->document()->getLocationFromBookmark(EngineString(text));
    if (!location) {
        return 0;
    }
    location->getPagePosition();
    host->renderer()->navigateToLocation(location);
    const EngineString written = location->getBookmark();
    if (EngineLocation* again = host->document()->getLocationFromBookmark(written)) {
        if (again->compare(location) != 0) {
            abort();  // a location's own text leads elsewhere
        }
        again->release();
    } else {
        abort();  // the engine cannot read what it wrote
    }
    location->release();
    return 0;
}
