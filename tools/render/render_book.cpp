// Renders chosen screens of a book to PNG files so that a person can look at them:
//   tq_render_book BOOK.epub OUTDIR [--size WxH] [--font PX] [--css FILE] [--screens
//   0,1,5|all|items:N]
// Screens are 0-based page positions; "last" names the last screen.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "tools/render/simple_host.h"

// The work runs in order: parse options, open the book, set the font and viewport, choose screens,
// then paint each one and write it as a PNG.
int main(int argc, char** argv) {
    platform::KeepLocalTimeZone();
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s BOOK.epub OUTDIR [--size WxH] [--font PX] [--css FILE] "
                     "[--screens 0,1,last|all]\n",
                     argv[0]);
        return 2;
    }
    // The path is made absolute because FileUrlOf builds its URL from a full path.
    std::string book = std::filesystem::absolute(argv[1]).string();
    std::string outDir = argv[2];
    int width = 480, height = 800;
    double font = 19;
    std::string screens = "0,1,2,last";
    tqrender::SimpleHost host;
    // Options are read in pairs starting at argv[3]. Unknown options are skipped without a
    // message, and a trailing option with no value is ignored.
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--size") {
            // A value sscanf cannot read leaves the defaults in place. "800" alone sets only the
            // width.
            std::sscanf(value.c_str(), "%dx%d", &width, &height);
        } else if (option == "--font") {
            font = std::atof(value.c_str());
        } else if (option == "--css") {
            std::string css;
            if (!platform::ReadWholeFile(value, css)) {
                std::fprintf(stderr, "cannot read %s\n", value.c_str());
                return 1;
            }
            host.setUserStyleSheet(css);
        } else if (option == "--screens") {
            screens = value;
        }
    }
    if (!host.openFile(book)) {
        std::fprintf(stderr, "cannot open %s\n", book.c_str());
        for (const auto& error : host.documentErrors) {
            std::fprintf(stderr, "  %s\n", error.c_str());
        }
        return 1;
    }
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(font);
    renderer->setViewport(width, height, true);
    // The page count is read after the font size and viewport are set.
    int pages = static_cast<int>(host.document()->getPageCount());
    std::printf("%s: %d screens at %dx%d, font %.1f px\n", book.c_str(), pages, width, height,
                font);
    std::vector<int> chosen;
    if (screens == "all") {
        for (int i = 0; i < pages; ++i) {
            chosen.push_back(i);
        }
    } else if (screens.rfind("items:", 0) == 0) {
        // The first N screens of every spine item: a contact sheet of the whole book.
        int perItem = std::max(1, std::atoi(screens.c_str() + 6));
        std::string lastItem;
        int taken = 0;
        for (int i = 0; i < pages; ++i) {
            EngineLocation* location = host.document()->getLocationFromPagePosition(i);
            if (!location) {
                continue;
            }
            std::string bookmark = location->getBookmark().str();
            location->release();
            // The spine item is the bookmark up to '#', or the whole bookmark if it has none. For
            // example, with items:2 and positions 0–2 in item a and 3 in b, positions 0, 1 and 3
            // are chosen.
            std::string item = bookmark.substr(0, bookmark.find('#'));
            if (item != lastItem) {
                lastItem = item;
                taken = 0;
            }
            if (taken++ < perItem) {
                chosen.push_back(i);
            }
        }
    } else {
        std::stringstream list(screens);
        std::string item;
        while (std::getline(list, item, ',')) {
            // "last" becomes pages-1, which is -1 for a book with no pages. Entries that are not
            // numbers become 0, and duplicates are kept and painted twice.
            chosen.push_back(item == "last" ? pages - 1 : std::atoi(item.c_str()));
        }
    }
    std::filesystem::create_directories(outDir);
    // One surface is reused for every screen, and each paint covers the whole viewport.
    tqrender::BgrSurface surface(width, height);
    for (int page : chosen) {
        EngineLocation* location = host.document()->getLocationFromPagePosition(page);
        if (!location) {
            std::fprintf(stderr, "no screen %d\n", page);
            continue;
        }
        renderer->navigateToLocation(location);
        std::string bookmark = location->getBookmark().str();
        // The bookmark text is copied before the location is released.
        location->release();
        renderer->paint(0, 0, width, height, &surface);
        char name[64];
        // Page 7 gives "/screen-0007.png", and the leading slash joins the name to outDir.
        std::snprintf(name, sizeof(name), "/screen-%04d.png", page);
        tqrender::WritePng(outDir + name, surface);
        std::printf("screen %d: %s%s\n", page, bookmark.c_str(), name);
    }
    // Render errors are listed at the end, and the exit code stays 0 even when there are some.
    for (const auto& error : host.renderErrors) {
        std::fprintf(stderr, "render error: %s\n", error.c_str());
    }
    return 0;
}
