/*
 * Runs the real program as a separate process on a test X server and watches it from outside. The
 * constructor opens an X connection and a ProgramWatch on the data home named by TQ_HOME before
 * spawning the program, so nothing from its start goes unnoticed. FindWindow scans the root's
 * children for a viewable window titled "TQ Quillet" and records its place, owning pid and zoom;
 * Capture reads that window into a Screen at one sample per phone pixel, looking for the window
 * again once it has gone. Every wait goes through AwaitCondition, which takes the watch's notices,
 * checks its condition and otherwise sleeps in the watch until a real-time deadline.
 */
#include "tests/shell/real_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/gdi/image_codec.h"
#include "tests/support/process_wait.h"

namespace uitest {
namespace {

// The pid that SDL writes on its window, or 0.
long WindowPid(Display* display, Window window) {
    // With only_if_exists True the atom is None when no client has made it, and then no window can
    // carry the property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    // One 32-bit CARDINAL item is asked for, without deleting the property.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) {
            // Xlib hands format-32 properties back as an array of long, so reading a long is
            // correct on 64-bit hosts too.
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

// A window of the program may go between two requests about it (a dialog closing): the
// request then fails, which is no reason to end the test, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) {
    // Returning normally keeps the process alive; the failed request's result is simply false or
    // empty.
    return 0;
}

}  // namespace

// The rectangle is clipped to the screen, right and bottom exclusive: Count(-5, 0, 10, 1, c) on a
// 480-wide screen checks x 0 to 9 of row 0 only.
int Screen::Count(int left, int top, int right, int bottom, std::uint32_t colour) const {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, height); ++y) {
        for (int x = std::max(0, left); x < std::min(right, width); ++x) {
            count += rgb[y * width + x] == colour ? 1 : 0;
        }
    }
    return count;
}

bool Screen::WritePng(const std::string& path) const {
    platform::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // From 0xRRGGBB the bytes go out blue, green, red, then an opaque alpha.
        image.pixels[i * 4 + 0] = static_cast<std::uint8_t>(rgb[i]);
        image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb[i] >> 8);
        image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb[i] >> 16);
        image.pixels[i * 4 + 3] = 0xFF;
    }
    return platform::WritePngFile(path, image, false);
}

RealProgram::RealProgram(const XvfbServer& server, const std::string& program,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& arguments, const std::string& errorFile) {
    // Listening before the program starts: none of its windows comes unheard.
    display_ = XOpenDisplay(server.display().c_str());
    // The handler is process-wide, covering every later request on any connection.
    XSetErrorHandler(IgnoreXError);
    std::string home;
    for (const std::string& entry : environment) {
        // rfind at position 0 is a prefix test; a later TQ_HOME entry overrides an earlier one,
        // and none leaves home empty.
        if (entry.rfind("TQ_HOME=", 0) == 0) {
            home = entry.substr(8);
        }
    }
    watch_ = std::make_unique<ProgramWatch>(display_, home);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment;
    // DISPLAY is added after the caller's entries, pointing the program at this server.
    env.push_back("DISPLAY=" + server.display());
    int errors = -1;
    if (!errorFile.empty()) {
        // O_CLOEXEC keeps the descriptor out of the child except through Spawn's mapping to
        // descriptor 2.
        errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    pid_ = Spawn(argv,
                 errors >= 0 ? std::vector<std::pair<int, int>>{{errors, 2}}
                             : std::vector<std::pair<int, int>>{},
                 env);
    // The parent's copy is closed once the child has its own.
    if (errors >= 0) {
        ::close(errors);
    }
}

RealProgram::~RealProgram() {
    Terminate();
    // AwaitExit returns -1 after 20 seconds and leaves reaped_ false, which leads to the kill
    // below.
    AwaitExit(20000);
    if (!reaped_ && pid_ > 0) {
        // It did not end on its own: the test has failed already; leave nothing behind.
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The watch was built on display_, so it goes before the connection closes.
    watch_.reset();
    if (display_) {
        XCloseDisplay(display_);
    }
}

bool RealProgram::AwaitWindow(int ms) {
    // A pid that is not positive means Spawn gave no child to look for.
    if (!display_ || pid_ <= 0) {
        std::fprintf(stderr, "%s\n", display_ ? "the program did not start" : "no X connection");
        return false;
    }
    return AwaitCondition([this] { return FindWindow(); }, ms);
}

bool RealProgram::FindWindow() {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) {
        return false;
    }
    // A scan that finds no match leaves window_ at 0, so Capture looks again next time.
    window_ = 0;
    // The first viewable match in the root's children wins.
    for (unsigned int i = 0; i < count && window_ == 0; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        const bool named =
            XFetchName(display_, children[i], &name) && name && std::string(name) == "TQ Quillet";
        if (name) {
            XFree(name);
        }
        if (named && XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            window_ = children[i];
            windowPid_ = static_cast<pid_t>(WindowPid(display_, children[i]));
            originX_ = attributes.x;
            originY_ = attributes.y;
            width_ = attributes.width;
            height_ = attributes.height;
            // The phone's narrow side is 480 pixels on the default screen.
            zoom_ = std::max(1, std::min(width_, height_) / 480);
        }
    }
    if (children) {
        XFree(children);
    }
    return window_ != 0;
}

bool RealProgram::Capture(Screen* screen) {
    if (!display_) {
        return false;
    }
    // SDL may make the window again as its renderer starts (the first one goes, the second
    // takes its title and place): a window gone is looked for again, also after a look that
    // fell between the two and found none.
    XWindowAttributes attributes;
    // window_ may be 0 or name a window already destroyed; either way the window is looked for
    // again.
    const bool shown = window_ != 0 && XGetWindowAttributes(display_, window_, &attributes) &&
                       attributes.map_state == IsViewable;
    if (!shown && (!FindWindow() || !XGetWindowAttributes(display_, window_, &attributes))) {
        return false;
    }
    width_ = attributes.width;
    height_ = attributes.height;
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    // Each phone pixel is the top-left sample of its zoom block: with zoom 2, pixel (10, 20) comes
    // from (20, 40); leftover edge pixels are dropped.
    screen->width = width_ / zoom_;
    screen->height = height_ / zoom_;
    screen->rgb.resize(static_cast<size_t>(screen->width) * screen->height);
    for (int y = 0; y < screen->height; ++y) {
        for (int x = 0; x < screen->width; ++x) {
            screen->rgb[y * screen->width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x * zoom_, y * zoom_) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return true;
}

bool RealProgram::AwaitScreen(const std::function<bool(const Screen&)>& shows, int ms) {
    Screen screen;
    // The one Screen is refilled each round; shows only sees a successful capture.
    return AwaitCondition([&] { return Capture(&screen) && shows(screen); }, ms);
}

bool RealProgram::AwaitCondition(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Notices are taken before each check, so the next Await sleeps only until something new
        // happens.
        watch_->TakeNotices();
        if (done()) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        // The deadline is checked after done, so done is tried at least once even with ms 0.
        if (left <= 0) {
            return false;
        }
        watch_->Await(static_cast<int>(left));
    }
}

bool RealProgram::SaveScreen(const std::string& path) {
    Screen screen;
    return Capture(&screen) && screen.WritePng(path);
}

int RealProgram::AwaitExit(int ms) {
    // Once reaped, the cached status is returned; with no child it stays -1.
    if (reaped_ || pid_ <= 0) {
        return exitStatus_;
    }
    const int status = tqtest::AwaitChildExit(pid_, ms);
    // A negative status means the child still runs after ms.
    if (status >= 0) {
        reaped_ = true;
        exitStatus_ = status;
    }
    return reaped_ ? exitStatus_ : -1;
}

void RealProgram::Terminate() {
    // No signal goes out after reaping, since the pid may already belong to another process.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
}

}  // namespace uitest
