#pragma once

// The program's own binary (tq-quillet) on a virtual X server of the test, as a user starts it:
// found on the desktop by its window's title, looked at through the X server's copy of its
// window, and ended as the desktop ends it. Input goes through uitest::XInput at the window's
// origin and zoom.
//
//   XvfbServer server;
//   ASSERT_TRUE(server.Start());
//   RealProgram program(server, TQ_PROGRAM, {"TQ_HOME=" + home});
//   ASSERT_TRUE(program.AwaitWindow());
//   XInput input(server, program.originX(), program.originY(), program.zoom());
//   ASSERT_TRUE(program.AwaitScreen([](const Screen& s) { return s.At(10, 700) == 0xEEEAE4; }));
//
// Every wait is bounded in real time: the program is another process, so there is no clock of
// the test's to move; a hung program fails the test instead of hanging it. A wait looks again
// each time the program's windows change or are drawn, or its data home (TQ_HOME) is written.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/display/xvfb_harness.h"
#include "tests/shell/program_watch.h"

struct _XDisplay;

namespace uitest {

// The phone's screen as the X server shows it, one pixel per phone pixel.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows top down

    std::uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? rgb[y * width + x] : 0xFFFFFFFFu;
    }
    // How many pixels of the rectangle have exactly this colour.
    int Count(int left, int top, int right, int bottom, std::uint32_t colour) const;
    bool WritePng(const std::string& path) const;
};

class RealProgram {
public:
    // Starts `program` with `arguments` on the server's display, with the environment entries
    // ("NAME=value") added; its standard error goes to `errorFile` when one is named. The
    // data home named by TQ_HOME there is watched.
    RealProgram(const XvfbServer& server, const std::string& program,
                const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments = {}, const std::string& errorFile = "");
    // Asks a program still running to end (SIGTERM, as the desktop does) and waits for it.
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Waits until the program's window (titled "TQ Quillet"; the X server is the test's own, so
    // there is no other) is on the screen and learns its place and zoom.
    bool AwaitWindow(int ms = 60000);
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    int zoom() const { return zoom_; }

    // The window's pixels now (false when the window is gone).
    bool Capture(Screen* screen);
    // Looks at the screen until `shows` holds for it; false after `ms`.
    bool AwaitScreen(const std::function<bool(const Screen&)>& shows, int ms = 60000);
    // Waits until `done` holds, asking again whenever the program's windows or data home
    // change; false after `ms`.
    bool AwaitCondition(const std::function<bool()>& done, int ms = 60000);
    // Saves what the window shows now.
    bool SaveScreen(const std::string& path);

    // The exit status once the program ended, -1 when it runs on after `ms`.
    int AwaitExit(int ms);
    void Terminate();
    pid_t pid() const { return pid_; }
    // The process that owns the window (the program itself when a script started it).
    pid_t windowPid() const { return windowPid_; }

private:
    // The program's viewable window named "TQ Quillet", with its place and zoom.
    bool FindWindow();

    _XDisplay* display_ = nullptr;
    std::unique_ptr<ProgramWatch> watch_;
    unsigned long window_ = 0;
    pid_t pid_ = -1;
    pid_t windowPid_ = -1;
    bool reaped_ = false;
    int exitStatus_ = -1;
    int originX_ = 0, originY_ = 0, zoom_ = 1, width_ = 0, height_ = 0;
};

}  // namespace uitest
