/*
 * Starts a private Xvfb server, runs the probe program against it with its standard output piped
 * back, and fakes pointer and key input through XTest. XvfbServer::Start must succeed first,
 * because the probe takes its DISPLAY from the server. UiProgram::Ready must then read the READY
 * line before an XInput is built from the program, since that line supplies the window origin and
 * zoom that turn phone pixels into desktop coordinates. Every read from a pipe waits at most
 * kWaitMs, so a hung or dead child yields an empty line instead of blocking. The destructors send
 * SIGTERM to the children and reap them.
 */
#include "xvfb_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The parent's environment, copied into each child by Spawn.
extern char** environ;

namespace uitest {
namespace {

// The longest wait for a line of output or for the server: far more than any step takes, short
// enough that a hung program fails quickly.
constexpr int kWaitMs = 20000;

// Tries each PATH folder in order, falling back to /usr/bin:/bin, and skips empty entries: with
// PATH "/a::/b" it tries /a/name and then /b/name. Returns the first executable match, or "" when
// there is none.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            return "";
        }
        start = end + 1;
    }
}

void StopProcess(pid_t pid) {
    // A pid of zero or below means nothing was started; waitpid reaps the child so it does not
    // linger as a zombie.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// One line from a descriptor, with what was read beyond it kept in `pending`; nullopt-like
// false when nothing came within the wait.
bool ReadLine(int fd, std::string* pending, std::string* line) {
    // A complete line already buffered is returned before any new read. Timeout, poll error, read
    // error and end of file all return false, and an unterminated tail left at end of file is
    // never returned.
    for (;;) {
        const std::size_t end = pending->find('\n');
        if (end != std::string::npos) {
            *line = pending->substr(0, end);
            pending->erase(0, end + 1);
            return true;
        }
        pollfd p{fd, POLLIN, 0};
        char buffer[256];
        if (::poll(&p, 1, kWaitMs) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        pending->append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// Each (from, to) pair is duplicated onto descriptor `to` in the child. An extra entry replaces
// every inherited one with the same name, up to and including '=': "DISPLAY=:5" displaces
// "DISPLAY=:0" but not "DISPLAYX=1".
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& fds,
            const std::vector<std::string>& extraEnvironment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : fds) {
        posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) {
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        }
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) {
        // argv and envp point into `arguments` and `environment`, which outlive the posix_spawn
        // call below.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as a path, not searched for on PATH, so callers pass full paths; a failed
    // spawn gives -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// ---- the X server ---------------------------------------------------------------------------

XvfbServer::~XvfbServer() {
    StopProcess(pid_);
}

bool XvfbServer::Installed() {
    return !FindOnPath("Xvfb").empty();
}

bool XvfbServer::Start() {
    const std::string xvfb = FindOnPath("Xvfb");
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; dup2 onto descriptor 3 gives the server a
    // copy without that flag.
    if (xvfb.empty() || ::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // -displayfd: the server picks a free display and writes its number once it takes clients.
    // -noreset: left to itself the server starts over whenever its last client leaves, and a
    // test that opens its window again at that moment finds no display.
    constexpr int kDisplayFd = 3;
    pid_ = Spawn({xvfb, "-displayfd", std::to_string(kDisplayFd), "-screen", "0", "1024x1024x24",
                  "-nolisten", "tcp", "-noreset"},
                 {{fds[1], kDisplayFd}}, {});
    ::close(fds[1]);
    std::string pending, number;
    // Started means the spawn worked and a non-empty display number arrived within the wait.
    const bool started = pid_ > 0 && ReadLine(fds[0], &pending, &number) && !number.empty();
    ::close(fds[0]);
    if (started) {
        display_ = ":" + number;
    }
    return started;
}

// ---- the program ----------------------------------------------------------------------------

UiProgram::UiProgram(const XvfbServer& server, const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // The probe's path comes from UI_PROBE, followed by the scene arguments.
    std::vector<std::string> argv{UI_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The child's standard output becomes the pipe, and its DISPLAY is replaced by the server's.
    pid_ = Spawn(argv, {{fds[1], 1}}, {"DISPLAY=" + server.display()});
    ::close(fds[1]);
    out_ = fds[0];
}

UiProgram::~UiProgram() {
    StopProcess(pid_);
    if (out_ >= 0) {
        ::close(out_);
    }
}

// Timeout, end of file and an unopened pipe all give "", which callers cannot tell apart from an
// empty line.
std::string UiProgram::Line() {
    std::string line;
    return out_ >= 0 && ReadLine(out_, &pending_, &line) ? line : std::string();
}

bool UiProgram::Ready() {
    const std::string line = WaitFor("READY");
    // Fills the origin and zoom from "READY <x> <y> <zoom>"; a missing or malformed line returns
    // false.
    return std::sscanf(line.c_str(), "READY %d %d %d", &originX_, &originY_, &zoom_) == 3;
}

// Lines without the prefix are discarded. A prefix can include text, as in "TEXT read 42", to skip
// intermediate states, and an empty line ends the wait.
std::string UiProgram::WaitFor(const std::string& prefix) {
    for (;;) {
        const std::string line = Line();
        if (line.empty() || line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
}

// ---- input ------------------------------------------------------------------------------------

XInput::XInput(const XvfbServer& server, const UiProgram& program)
    : XInput(server, program.originX(), program.originY(), program.zoom()) {}

XInput::XInput(const XvfbServer& server, int originX, int originY, int zoom)
    : originX_(originX), originY_(originY), zoom_(zoom) {
    display_ = XOpenDisplay(server.display().c_str());
    int event, error, major, minor;
    // Without the XTest extension the connection is dropped again, leaving display_ null.
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

XInput::~XInput() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

void XInput::Flush() {
    // XSync waits until the server has taken every event: the program then sees them in order.
    XSync(display_, False);
}

void XInput::MoveTo(int x, int y) {
    // Aims at the centre of the zoomed block: at zoom 2, phone x = 120 becomes originX + 241.
    XTestFakeMotionEvent(display_, 0, originX_ + x * zoom_ + zoom_ / 2,
                         originY_ + y * zoom_ + zoom_ / 2, CurrentTime);
    Flush();
    // The program's window may still be on its way to the screen: input is only worth sending
    // once the server has a window under the pointer (each look is a round trip to it).
    for (int look = 0; look < 100000; ++look) {
        Window root, child;
        int rootX, rootY, winX, winY;
        unsigned int mask;
        if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY,
                          &winX, &winY, &mask) &&
            child != None) {
            return;
        }
    }
}

void XInput::Click(int x, int y) {
    MoveTo(x, y);
    // Button 1 pressed and released at the current spot.
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Flush();
}

void XInput::Drag(int fromX, int fromY, int toX, int toY, int steps, int stepMs) {
    MoveTo(fromX, fromY);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    for (int i = 1; i <= steps; ++i) {
        // Integer steps ending exactly on the target: 400 to 100 in 6 steps gives 350, 300 and so
        // on down to 100. Each move is delayed by stepMs, so the 6 steps of 10 ms in the flick
        // test span about 60 ms.
        const int x = fromX + (toX - fromX) * i / steps, y = fromY + (toY - fromY) * i / steps;
        XTestFakeMotionEvent(display_, 0, originX_ + x * zoom_, originY_ + y * zoom_,
                             static_cast<unsigned long>(stepMs));
    }
    // The release waits one more step, so it comes after the last move.
    XTestFakeButtonEvent(display_, 1, False, static_cast<unsigned long>(stepMs));
    Flush();
}

void XInput::Key(const std::string& keysym) {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // An unknown keysym name, or one with no key on this server, sends nothing.
    if (code == 0) {
        return;
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    Flush();
}

void XInput::Type(const std::string& text) {
    // Characters whose keysym name is not the character itself.
    static const std::pair<char, const char*> kNamed[] = {
        {' ', "space"},      {'@', "at"},   {'.', "period"}, {'-', "minus"},
        {'_', "underscore"}, {'+', "plus"}, {'/', "slash"},  {':', "colon"}};
    for (char c : text) {
        std::string name(1, c);
        for (const auto& [character, keysym] : kNamed) {
            if (c == character) {
                name = keysym;
            }
        }
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = XKeysymToKeycode(display_, sym);
        // Characters with no key are skipped, so the typed text silently loses them.
        if (code == 0) {
            continue;
        }
        // A character on the key's second level (capitals, '@', '_') needs Shift held.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        }
        // Flushing after each character keeps Shift and key events from different characters in
        // order.
        Flush();
    }
}

}  // namespace uitest
