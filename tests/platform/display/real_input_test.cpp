// The real SDL window on a virtual X server, driven by real X input events (XTest).
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace uitest
