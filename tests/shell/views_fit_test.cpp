// Every view at both screen sizes, upright and turned: each shown window lies on the screen,
// the controls of a view lie inside it, and nothing of the view hides under the soft keys.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/gdi/screen.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "shell/app_state.h"
#include "shell/busy_status.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/view_base.h"
#include "shell/view_ids.h"
#include "tests/shell/library_journey.h"

namespace shelltest {
namespace {

// One line per window for failure messages: class, id and screen rectangle. The wide class name is
// narrowed one character at a time, so only plain ASCII names read right.
std::string Describe(const platform::WindowInfo& info) {
    std::ostringstream out;
    out << std::string(info.className.begin(), info.className.end()) << " id " << info.id << " at ("
        << info.screenRect.left << "," << info.screenRect.top << ")-(" << info.screenRect.right
        << "," << info.screenRect.bottom << ")";
    return out.str();
}

// Edges are inclusive: a window whose right edge equals the screen's width still counts as inside.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

class ViewsFit : public LibraryJourney {
protected:
    // The snapshot is taken before the base class tears down, so the picture still shows the
    // failing layout.
    void TearDown() override {
        SnapshotOnFailure(::testing::UnitTest::GetInstance()->current_test_info()->name());
        LibraryJourney::TearDown();
    }

    // The library replaces the current view, while every other view is pushed over it. The message
    // is posted, so pumping lets the frame act on it before the view id is checked.
    void ShowView(int id) {
        PostMessage(g_hMainFrame, id == VIEW_LIBRARY ? WM_SWITCH_VIEW : WM_PUSH_VIEW,
                    static_cast<WPARAM>(id), 0);
        display().PumpUntilIdle();
        ASSERT_EQ(Frame().GetViewId(), id);
    }

    void ExpectCurrentViewFits(const std::string& where) {
        // Read afresh on each call, because a turn swaps the screen's width and height.
        const platform::ScreenConfig screen = platform::GetScreenConfig();
        const RECT screenRect{0, 0, screen.width, screen.height};
        HWND view = Frame().GetView()->m_hWnd;
        RECT viewRect;
        GetWindowRect(view, &viewRect);
        RECT bar{};
        // Only a shown soft-key bar can cover the view, so the bottom edge is compared only then.
        const bool barShown = IsWindowVisible(Frame().GetView()->MenuBar().GetBar()) != FALSE;
        if (barShown) {
            GetWindowRect(Frame().GetView()->MenuBar().GetBar(), &bar);
            EXPECT_LE(viewRect.bottom, bar.top) << where << ": the view runs under its soft keys";
        }
        for (const platform::WindowInfo& info : platform::SnapshotWindowTree()) {
            // The snapshot's flag and IsWindowVisible are both required, so a window under a
            // hidden parent is skipped as well.
            if (!info.visible || !IsWindowVisible(info.hwnd)) {
                continue;
            }
            // The frame, its bars and its view lie on the screen; what a view holds may
            // scroll up and down inside it, but never reaches past its sides.
            if (info.depth <= 1) {
                EXPECT_TRUE(Inside(info.screenRect, screenRect))
                    << where << ": off the screen: " << Describe(info);
            } else if (IsChild(view, info.hwnd)) {
                EXPECT_GE(info.screenRect.left, viewRect.left) << where << ": " << Describe(info);
                EXPECT_LE(info.screenRect.right, viewRect.right)
                    << where << ": past the view's right edge: " << Describe(info);
            }
        }
    }

    void CheckEveryView() {
        StartSignedIn();
        // Picks the first book as the selection when the library has any, so the details and
        // synopsis views have something to show. An empty library leaves the selection empty.
        AppState::GetInstance()->selectedEan =
            Library().Items().empty() ? std::string() : Library().Items().front()->ean;
        for (int id : {VIEW_LIBRARY, VIEW_BOOK_DETAILS, VIEW_SYNOPSIS, VIEW_SETTINGS}) {
            ShowView(id);
            ExpectCurrentViewFits("view " + std::to_string(id) + " upright");
            // Two turns bring the screen back upright, and the third check catches a layout that
            // does not come back after the turn.
            platform::RotateScreen();
            display().PumpUntilIdle();
            ExpectCurrentViewFits("view " + std::to_string(id) + " turned");
            platform::RotateScreen();
            display().PumpUntilIdle();
            ExpectCurrentViewFits("view " + std::to_string(id) + " upright again");
        }
    }
};

TEST_F(ViewsFit, OnTheDefaultScreen) {
    CheckEveryView();
}

// The busy band follows a turn: it spans the frame, just above the soft keys.
TEST_F(ViewsFit, TheBusyBandFollowsATurn) {
    StartSignedIn();
    // Sent, not posted, so the band is up before the first check.
    SendMessage(g_hMainFrame, WM_SHOW_STATUS, BUSY_DOWNLOADING, 0);
    // The loop turns the screen at the end of each round: the first round checks upright and the
    // second checks turned.
    for (const char* where : {"upright", "turned"}) {
        ExpectCurrentViewFits(std::string("library with the busy band ") + where);
        RECT band, frame, view;
        GetWindowRect(Frame().BusyOverlay(), &band);
        GetWindowRect(Frame(), &frame);
        GetWindowRect(Frame().GetView()->m_hWnd, &view);
        EXPECT_TRUE(IsWindowVisible(Frame().BusyOverlay())) << where;
        // The band spans the frame's full width, sits on its bottom edge, and the view ends above
        // the band.
        EXPECT_EQ(band.right - band.left, frame.right - frame.left) << where;
        EXPECT_EQ(band.bottom, frame.bottom) << where;
        EXPECT_LE(view.bottom, band.top) << where;
        platform::RotateScreen();
        display().PumpUntilIdle();
    }
    platform::RotateScreen();
    SendMessage(g_hMainFrame, WM_SHOW_STATUS, BUSY_NONE, 0);
}

TEST_F(ViewsFit, OnTheSmallScreen) {
    // Set before CheckEveryView starts the program, so the program comes up on the small screen.
    platform::SetScreenConfig(platform::SmallScreen());
    CheckEveryView();
}

}  // namespace
}  // namespace shelltest
