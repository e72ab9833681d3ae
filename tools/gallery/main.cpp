// The gallery: the controls built so far, in a real window or drawn headless into a PNG.
//
//   tq_gallery [--small] [--zoom N]                      a window; close it or press Back
//   tq_gallery [--small] --headless OUT.png              the screen as a PNG, and the tree
//   ... --page library|reader|store|settings             the page to show first
//   tq_gallery --window --screenshot OUT.png             the window's own pixels, read back
//   ... --expect-pixel X,Y,RRGGBB                        and the exit code says if (X, Y) is so
//                                                        (given again: every pixel is checked)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/cover_image_manager.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "gallery_frame.h"
#include "platform/display/headless_display.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/image_codec.h"
#include "platform/gdi/snapshot.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/win.h"
#include "server/image_job_queue.h"

namespace {

// One --expect-pixel check, with the colour packed as 0xRRGGBB the way %x reads it. For example,
// "10,20,FF8000" gives x 10, y 20, rgb 0xFF8000.
struct PixelCheck {
    int x = 0, y = 0;
    unsigned rgb = 0;
};

// The defaults give the full screen, the library page, zoom 1 and a window run. Only a non-empty
// `headless` selects the headless run.
struct Options {
    bool small = false;
    GalleryFrame::Page page = GalleryFrame::PAGE_LIBRARY;
    int zoom = 1;
    std::string headless;
    bool window = false;
    std::string screenshot;
    std::vector<PixelCheck> pixels;
};

// Options that take a value consume the next argument with ++i. If such an option is last, it
// falls to the final else and fails, as do unknown arguments, unknown page names and malformed
// pixels. A repeated option overwrites the earlier one, except --expect-pixel, which appends.
bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--small") {
            o->small = true;
        } else if (arg == "--page" && hasValue) {
            if (!GalleryFrame::PageByName(argv[++i], &o->page)) {
                return false;
            }
        } else if (arg == "--zoom" && hasValue) {
            // atoi gives 0 for text that is not a number, and the value is passed on to the window
            // as read.
            o->zoom = std::atoi(argv[++i]);
        } else if (arg == "--headless" && hasValue) {
            o->headless = argv[++i];
        } else if (arg == "--window") {
            o->window = true;
        } else if (arg == "--screenshot" && hasValue) {
            o->screenshot = argv[++i];
        } else if (arg == "--expect-pixel" && hasValue) {
            PixelCheck check;
            // All three fields must convert. "5,5" converts two, so the parse fails and the usage
            // is printed.
            if (std::sscanf(argv[++i], "%d,%d,%x", &check.x, &check.y, &check.rgb) == 3) {
                o->pixels.push_back(check);
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Both modules are mapped as data files only, to read resources. A missing graphics module is
// reported but the run goes on; a missing language module leaves its handle null without a
// message.
void LoadModules() {
    // Looked for beside the executable, where the build puts copies.
    g_hGraphicsModule =
        LoadLibraryEx(platform::kGraphicsModuleName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    g_hLanguageModule = LoadLibraryEx(L"TQQuillet.0409.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!g_hGraphicsModule) {
        std::fprintf(stderr, "gallery: no graphics module; pictures are left out\n");
    }
}

// Compares pixel (x, y) of top-down B, G, R, A rows with 0xRRGGBB, for every check.
int CheckPixels(const platform::DecodedImage& image, const Options& o) {
    // The result is 1 if any check failed and 0 otherwise. Every check is made and reported, even
    // after a failure.
    int failed = 0;
    for (const PixelCheck& c : o.pixels) {
        if (c.x < 0 || c.y < 0 || c.x >= image.width || c.y >= image.height) {
            std::fprintf(stderr, "gallery: pixel %d,%d is outside the %dx%d picture\n", c.x, c.y,
                         image.width, image.height);
            failed = 1;
            continue;
        }
        const auto* p = image.Pixel(c.x, c.y);
        // The bytes run B, G, R, so p[2] is red. For example, bytes 00, 80, FF give 0xFF8000, and
        // alpha is ignored.
        const unsigned got = (static_cast<unsigned>(p[2]) << 16) | (p[1] << 8) | p[0];
        if (got != c.rgb) {
            std::fprintf(stderr, "gallery: pixel %d,%d is %06X, expected %06X\n", c.x, c.y, got,
                         c.rgb);
            failed = 1;
        } else {
            std::printf("gallery: pixel %d,%d is %06X as expected\n", c.x, c.y, got);
        }
    }
    return failed;
}

// The PNG is written first and the pixel checks decode that same file. The checks therefore see
// exactly what was saved, and the tree dump goes to standard output.
int RunHeadless(const Options& o, const platform::ScreenConfig& config) {
    platform::HeadlessDisplay display(config);
    platform::InitShellInput();
    LoadModules();
    GalleryFrame frame;
    if (!frame.CreateGallery(o.page, true)) {
        return 1;
    }
    // Pending work is drained before the clock is advanced, so the snapshot shows the settled
    // page.
    display.PumpUntilIdle();
    display.Advance(300);  // the spinner turns three frames
    if (!display.Snapshot(o.headless)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", o.headless.c_str());
        return 1;
    }
    std::printf("%s", display.DumpTree().c_str());
    if (!o.pixels.empty()) {
        platform::DecodedImage image;
        std::string error;
        if (!platform::DecodeImageFile(o.headless, &image, &error)) {
            std::fprintf(stderr, "gallery: %s\n", error.c_str());
            return 1;
        }
        return CheckPixels(image, o);
    }
    return 0;
}

// The window is opened before the UI thread is marked and input and modules are set up. Pixel
// checks are made only with --screenshot; a plain window run ignores them.
int RunWindow(const Options& o, const platform::ScreenConfig& config) {
    platform::SdlDisplay sdl;
    std::string error;
    if (!sdl.Open(config, o.zoom, "TQ Quillet gallery", &error)) {
        std::fprintf(stderr, "gallery: no window: %s\n", error.c_str());
        return 1;
    }
    platform::SetUiThread();
    platform::InitShellInput();
    LoadModules();
    GalleryFrame frame;
    if (!frame.CreateGallery(o.page, false)) {
        return 1;
    }
    MSG msg;
    if (!o.screenshot.empty()) {
        // PeekMessage does not block, so only the messages already queued are handled before the
        // frame is presented and read back.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        sdl.Present();
        platform::DecodedImage image;
        if (!sdl.ReadBack(&image) || !platform::WritePngFile(o.screenshot, image, false)) {
            std::fprintf(stderr, "gallery: cannot read the window back into %s\n",
                         o.screenshot.c_str());
            return 1;
        }
        // With no --expect-pixel given, this returns 0.
        return CheckPixels(image, o);
    }
    // GetMessage returns 0 on the quit message, and that message's wParam becomes the exit code.
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// The gallery fetches no covers: queued downloads are dropped.
class NoDownloads : public ImageJobQueue {
public:
    void QueueJob(ImageDownloader*) override {}
    void RemoveJobs(ImageDownloader*) override {}
};

}  // namespace

// A bad command line exits with 2; otherwise the run's result is the exit code.
int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(
            stderr,
            "usage: tq_gallery [--small] [--zoom N] [--page library|reader|store|settings] "
            "[--headless "
            "OUT.png | --window "
            "[--screenshot OUT.png]] [--expect-pixel X,Y,RRGGBB]\n");
        return 2;
    }
    const platform::ScreenConfig config =
        o.small ? platform::SmallScreen() : platform::DefaultScreen();
    platform::SetScreenConfig(config);
    g_bTouchScreen = true;
    // A screen 480 pixels wide counts as high resolution, and one 479 wide does not.
    g_bHighResolution = config.width >= 480;
    NoDownloads noDownloads;
    // The queue lives on main's stack until main returns, so it outlives both runs and the
    // teardown below.
    CoverImageManager::SetJobQueue(&noDownloads);
    // Only --headless decides the mode.
    const int result = o.headless.empty() ? RunWindow(o, config) : RunHeadless(o, config);
    // The singletons are deleted after the run and before the modules are freed.
    CoverImageManager::DeleteInstance();
    FontTable::DeleteInstance();
    if (g_hGraphicsModule) {
        FreeLibrary(g_hGraphicsModule);
    }
    if (g_hLanguageModule) {
        FreeLibrary(g_hLanguageModule);
    }
    return result;
}
