// A stand-in for the program's window in the tests of the real-program harness: a window
// titled as the program's, filled green, that goes and comes back blue, as SDL makes its
// window again. Each change waits for a SIGUSR1, so the test decides when it happens. It runs
// until it is ended.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

namespace {

constexpr unsigned long kFirstColour = 0x00FF00;
constexpr unsigned long kSecondColour = 0x0000FF;

// Blocks until the test asks for the next step.
void AwaitStep(const sigset_t& step) {
    int signal = 0;
    sigwait(&step, &signal);
}

Window ShowWindow(Display* display, unsigned long colour) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 480, 800, 0, 0, colour);
    XStoreName(display, window, "TQ Quillet");
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, colour);
    XFillRectangle(display, window, gc, 0, 0, 480, 800);
    XFreeGC(display, gc);
    XSync(display, False);
    return window;
}

}  // namespace

int main() {
    // Held from the start, so a step asked for early waits for its turn.
    sigset_t step;
    sigemptyset(&step);
    sigaddset(&step, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &step, nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return 1;
    }
    const Window first = ShowWindow(display, kFirstColour);
    AwaitStep(step);
    XDestroyWindow(display, first);
    XSync(display, False);
    AwaitStep(step);
    ShowWindow(display, kSecondColour);
    XEvent event;
    for (;;) {
        XNextEvent(display, &event);
    }
}
