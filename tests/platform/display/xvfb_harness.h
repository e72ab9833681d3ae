#pragma once

// Driving a real window with real input: a virtual X server of the test's own, a program of
// the test that opens its SDL window there and reports what its windows hear as lines on its
// standard output, and real X input events (XTest) at points of the phone's screen.
//
//   XvfbServer server;
//   if (!server.Installed()) GTEST_SKIP() << "Xvfb is not installed";
//   ASSERT_TRUE(server.Start());
//   UiProgram program(server, {"softkeys"});           // tests/platform/display/ui_probe.cpp
//   ASSERT_TRUE(program.Ready());                     // it printed READY x y zoom
//   XInput input(server, program);
//   input.Click(120, 774);                             // phone pixels
//   EXPECT_EQ(program.WaitFor("COMMAND"), "COMMAND 5019");
//
// Nothing here sleeps for a timer: waiting means reading the program's output or the X
// server's answers, each bounded so that a hung program fails the test instead of hanging it.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace uitest {

// Starts a program with descriptors moved into place (from, to) and environment entries
// ("NAME=value") replaced or added; -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& fds,
            const std::vector<std::string>& extraEnvironment);

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed();
    // Starts Xvfb on a free display (1024x1024, 24 bits) and waits until it takes clients.
    bool Start();
    // ":N"
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class UiProgram {
public:
    // Starts the probe program with these arguments on the server's display.
    UiProgram(const XvfbServer& server, const std::vector<std::string>& arguments);
    ~UiProgram();
    UiProgram(const UiProgram&) = delete;
    UiProgram& operator=(const UiProgram&) = delete;

    // Waits for READY and reads the window's place and zoom from it.
    bool Ready();
    // The next line starting with `prefix`, skipping others; "" when none comes in time.
    std::string WaitFor(const std::string& prefix);

    int originX() const { return originX_; }
    int originY() const { return originY_; }
    int zoom() const { return zoom_; }

private:
    std::string Line();

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    int originX_ = 0, originY_ = 0, zoom_ = 1;
};

class XInput {
public:
    XInput(const XvfbServer& server, const UiProgram& program);
    // For a window found otherwise: its top-left pixel on the desktop and its zoom.
    XInput(const XvfbServer& server, int originX, int originY, int zoom);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Points are the phone's screen pixels; the window's place and zoom are added.
    void MoveTo(int x, int y);
    void Click(int x, int y);
    // Presses at `from`, moves in `steps` equal steps to `to` `stepMs` apart (the X server
    // spaces the events), releases there.
    void Drag(int fromX, int fromY, int toX, int toY, int steps, int stepMs);
    // A key by its X keysym name ("F2", "Down", "Return"), pressed and released.
    void Key(const std::string& keysym);
    // Types text key by key (letters, digits, blanks and the punctuation of e-mail addresses),
    // with Shift held for the characters that need it.
    void Type(const std::string& text);

private:
    void Flush();

    _XDisplay* display_ = nullptr;
    int originX_ = 0, originY_ = 0, zoom_ = 1;
};

}  // namespace uitest
