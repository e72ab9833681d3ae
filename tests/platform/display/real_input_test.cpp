// The real SDL window on a virtual X server, driven by real X input events (XTest).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "xvfb_harness.h"

namespace uitest {
namespace {

class RealInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbServer::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_TRUE(server_.Start());
    }
    XvfbServer server_;
};

// The phone is 480x800 at zoom 1; the bar is the bottom 52 pixels.
constexpr int kBarMiddle = 800 - 26;

TEST_F(RealInputTest, AClickOnASoftKeyReachesTheOwnerAsACommand) {
    UiProgram program(server_, {"softkeys"});
    ASSERT_TRUE(program.Ready());
    XInput input(server_, program);
    ASSERT_TRUE(input.ok()) << "no XTest on the server";
    input.Click(120, kBarMiddle);
    EXPECT_EQ(program.WaitFor("COMMAND"), "COMMAND 5019");

    // The right soft key's menu by its key: F2, Down, Enter chooses "All items".
    input.MoveTo(240, 400);
    input.Key("F2");
    input.Key("Down");
    input.Key("Return");
    EXPECT_EQ(program.WaitFor("COMMAND"), "COMMAND 5000");

    // Escape is the phone's Back key, heard as a hot key naming it.
    input.Key("Escape");
    EXPECT_EQ(program.WaitFor("HOTKEY"), "HOTKEY 27 27 0");
    EXPECT_EQ(program.WaitFor("HOTKEY"), "HOTKEY 27 27 4096");
}

TEST_F(RealInputTest, AQuickLeftwardDragArrivesAsALeftwardFlick) {
    UiProgram program(server_, {"gestures"});
    ASSERT_TRUE(program.Ready());
    XInput input(server_, program);
    ASSERT_TRUE(input.ok()) << "no XTest on the server";
    // 300 pixels in 60 ms: far beyond the flick speed at 192 dpi (500 pixels a second).
    input.Drag(400, 400, 100, 410, 6, 10);
    EXPECT_EQ(program.WaitFor("GESTURE"), "GESTURE 1");  // begin
    const std::string flick = program.WaitFor("FLICK");
    unsigned direction = 0, speed = 0;
    ASSERT_EQ(std::sscanf(flick.c_str(), "FLICK %u %u", &direction, &speed), 2) << flick;
    EXPECT_EQ(direction, 4u) << "ARG_SCROLL_LEFT";
    EXPECT_GE(speed, 500u);
    EXPECT_EQ(program.WaitFor("GESTURE 2"), "GESTURE 2");  // end
}

TEST_F(RealInputTest, TypedTextReachesTheFocusedEditAndBackspaceRemovesIt) {
    UiProgram program(server_, {"edit"});
    ASSERT_TRUE(program.Ready());
    XInput input(server_, program);
    ASSERT_TRUE(input.ok()) << "no XTest on the server";
    input.MoveTo(240, 400);  // the keyboard follows the pointer on a bare X server
    input.Type("read 42");
    EXPECT_EQ(program.WaitFor("TEXT read 42"), "TEXT read 42");
    input.Key("BackSpace");
    input.Key("BackSpace");
    EXPECT_EQ(program.WaitFor("TEXT"), "TEXT read 4");  // one character for each
    EXPECT_EQ(program.WaitFor("TEXT"), "TEXT read ");
    input.Type("on");
    EXPECT_EQ(program.WaitFor("TEXT read on"), "TEXT read on");
}

}  // namespace
}  // namespace uitest
