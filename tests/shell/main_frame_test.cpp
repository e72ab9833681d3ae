#include <gtest/gtest.h>

#include "shell/main_frame.h"
#include "shell/view_base.h"
#include "tests/shell/shell_journey.h"

namespace shelltest {
namespace {

class MainFrame : public ShellJourney {};

TEST_F(MainFrame, SplashThenLibrary) {
    StartProgram();
    EXPECT_TRUE(Frame().IsSplashShowing());
    EXPECT_TRUE(Frame().IsFullScreen());
    PassSplash();
    EXPECT_FALSE(Frame().IsSplashShowing());
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

}  // namespace
}  // namespace shelltest
