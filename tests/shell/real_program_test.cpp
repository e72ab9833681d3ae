// The harness of the real-program tests, on a stand-in whose window goes and comes back as the
// program's does when SDL makes it again.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/shell/real_program.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace uitest;

// Lets the stand-in take its next step.
bool Step(const RealProgram& program) {
    return ::kill(program.pid(), SIGUSR1) == 0;
}

std::function<bool(const Screen&)> Filled(std::uint32_t colour) {
    return [colour](const Screen& s) {
        return s.width > 0 && s.Count(0, 0, s.width, s.height, colour) == s.width * s.height;
    };
}

// A look that fell between the two windows once lost the window for good: every later look
// found nothing, and a real-window test saw no welcome.
TEST(RealProgramHarness, AWindowMadeAgainIsFoundAfterALookThatFoundNone) {
    if (!XvfbServer::Installed()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    tqtest::TempFolder home;
    RealProgram program(server, REMADE_WINDOW, {"TQ_HOME=" + home.path()});
    ASSERT_TRUE(program.AwaitWindow());
    ASSERT_TRUE(program.AwaitScreen(Filled(0x00FF00)));

    ASSERT_TRUE(Step(program));  // the window goes
    Screen screen;
    ASSERT_TRUE(program.AwaitCondition([&] { return !program.Capture(&screen); }));
    // That look may have caught it going; this one comes after it has gone and finds none.
    ASSERT_FALSE(program.Capture(&screen));
    ASSERT_TRUE(Step(program));  // and comes back
    EXPECT_TRUE(program.AwaitScreen(Filled(0x0000FF), 20000));
}

}  // namespace
