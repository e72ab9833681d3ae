/*
 * Tests CImageButton through its kinds. A press takes the pointer's capture; moving more than
 * twenty pixels on either axis cancels the press for good; a release after a press that was not
 * cancelled sends one WM_COMMAND carrying the id; losing the capture or receiving WM_CANCELMODE
 * also cancels. Pixel checks on the display cover frames, corners, the pressed fill and the
 * picture each kind draws at its right edge, at the fixture's density and at the small screen's.
 * Frame backgrounds are cached and shared by buttons of the same look, and once the cache is
 * released the next paint renders them again.
 */
#include "controls/image_button.h"

#include "control_fixture.h"
#include "controls/button_kinds.h"

namespace controltest {
namespace {

constexpr UINT kId = 7001;
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The fill while a button is held down.
constexpr COLORREF kPressed = RGB(232, 233, 232);
// The frame colour, seen where FRAME_TOP leaves a corner square.
constexpr COLORREF kBorder = RGB(209, 205, 193);

class ButtonTest : public ControlTest {
protected:
    // Creates `button` at (x, y) of the parent, w x h, and paints it.
    void Place(CImageButton& button, int x, int y, int w, int h, const wchar_t* text = L"") {
        // Pumping paints the new button, so the pixel checks that follow see it.
        button.Create(parent_, RECT{x, y, x + w, y + h}, text, WS_CHILD | WS_VISIBLE, 0, kId);
        display_->PumpUntilIdle();
    }
    // Pointer messages in the button's own coordinates.
    void Down(HWND b, int x, int y) {
        SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Move(HWND b, int x, int y) { SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Up(HWND b, int x, int y) { SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
};

TEST_F(ButtonTest, TapsSendTheCommandUnlessMovedMoreThanTwentyPixels) {
    struct Case {
        const char* name;
        POINT move;  // button coordinates; the press is at (10, 10)
        POINT up;
        bool command;
    };
    // Twenty pixels on both axes still counts as a tap, while twenty-one on either axis cancels,
    // and once cancelled a return to the press point does not restore the press. A release ten
    // pixels left of the button still taps, being within the twenty-pixel reach.
    const Case cases[] = {
        {"still", {10, 10}, {10, 10}, true},
        {"twenty on both axes", {30, 30}, {30, 30}, true},
        {"twenty-one across", {31, 10}, {31, 10}, false},
        {"twenty-one down", {10, 31}, {10, 31}, false},
        {"twenty-one back up and left", {-11, -11}, {10, 10}, false},
        {"released outside, within reach", {-10, 10}, {-10, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's command list keeps growing across cases, so each case starts it empty.
        Commands().clear();
        CPlainButton button;
        Place(button, 40, 100, 100, 40);
        Down(button, 10, 10);
        EXPECT_TRUE(button.IsPressed());
        // The press takes the capture, so the moves and a release outside the button still reach
        // it.
        EXPECT_EQ(GetCapture(), button.hwnd());
        Move(button, c.move.x, c.move.y);
        Up(button, c.up.x, c.up.y);
        EXPECT_FALSE(button.IsPressed());
        EXPECT_EQ(GetCapture(), nullptr);
        ASSERT_EQ(Commands().size(), c.command ? 1u : 0u);
        if (c.command) {
            // wParam holds the id with notification code 0, and lParam is 0.
            EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kId, 0));
            EXPECT_EQ(Commands()[0].lParam, 0);
        }
    }
}

TEST_F(ButtonTest, AFingerOnTheScreenTapsAndADragAwayCancels) {
    CPlainButton button;
    Place(button, 40, 100, 100, 40);
    // Display coordinates: (60, 110) is (20, 10) inside the button placed at (40, 100).
    display_->Tap(60, 110);
    EXPECT_EQ(Commands().size(), 1u);
    // A drag 90 pixels down is past the twenty-pixel reach, so its release adds no command.
    display_->Drag(60, 110, 60, 200);
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_FALSE(button.IsPressed());
}

TEST_F(ButtonTest, AMouseMovingOverAReleasedButtonLeavesOtherCapturesAlone) {
    CPlainButton button;
    Place(button, 40, 100, 100, 40);
    // Another window holds the capture; a move over the unpressed button must neither release nor
    // take it.
    SetCapture(parent_);
    Move(button, 500, 500);
    EXPECT_EQ(GetCapture(), parent_);
    ReleaseCapture();
}

TEST_F(ButtonTest, LosingTheCaptureCancelsThePress) {
    CPlainButton button;
    Place(button, 40, 100, 100, 40);
    Down(button, 10, 10);
    SetCapture(parent_);  // a box that comes up takes the pointer
    EXPECT_FALSE(button.IsPressed());
    ReleaseCapture();
    // The release after the cancelled press sends nothing.
    Up(button, 10, 10);
    EXPECT_TRUE(Commands().empty());

    // A pan that takes the stroke over cancels it the same way.
    Down(button, 10, 10);
    // WM_CANCELMODE cancels the press as lost capture does, and the button also gives up its
    // capture.
    SendMessage(button, WM_CANCELMODE, 0, 0);
    EXPECT_FALSE(button.IsPressed());
    EXPECT_NE(GetCapture(), button.hwnd());
    Up(button, 10, 10);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ButtonTest, AHandlerThatDestroysTheButtonIsSafe) {
    auto* button = new CPlainButton();
    Place(*button, 40, 100, 100, 40, L"Close");
    // The handler deletes the button from inside its own command; the tap must still finish, with
    // the capture released and exactly one command recorded.
    OnCommand() = [&button](WPARAM) {
        delete button;  // as a dialog's command ends the dialog
        button = nullptr;
    };
    display_->Tap(60, 110);
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    // Pumping afterwards lets any messages still queued for the destroyed window run.
    display_->PumpUntilIdle();
}

TEST_F(ButtonTest, FramePressedFillAndCornersShowOnTheScreen) {
    CPlainButton plain, alt;
    plain.SetBorderColour(RGB(0, 0, 255));
    Place(plain, 0, 100, 200, 60);
    alt.SetAltCorners(true);
    alt.SetFrameStyle(FRAME_TOP);
    Place(alt, 0, 200, 200, 60);
    // Opposite corners of the plain button show the corner colour, the ring takes the border
    // colour just set, and two pixels in the fill is white.
    EXPECT_EQ(Pixel(0, 100), kCornerColour);
    EXPECT_EQ(Pixel(199, 159), kCornerColour);
    EXPECT_EQ(Pixel(100, 100), RGB(0, 0, 255));  // the ring
    EXPECT_EQ(Pixel(100, 102), kWhite);
    EXPECT_EQ(Pixel(0, 200), kAltCornerColour);
    EXPECT_EQ(Pixel(0, 259), kBorder);  // style 1 leaves the bottom square
    // Pressing repaints the fill in kPressed until the release restores white.
    Down(plain, 100, 30);
    display_->PumpUntilIdle();
    EXPECT_EQ(Pixel(100, 102), kPressed);
    Up(plain, 100, 30);
    display_->PumpUntilIdle();
    EXPECT_EQ(Pixel(100, 102), kWhite);
}

TEST_F(ButtonTest, EachKindDrawsItsPictureAtTheRightEdge) {
    // At 192 dpi ScaleX(5) is 10: pictures end 10 pixels from the right edge.
    CIconButton icon;
    CToggleButton toggle;
    COptionButton option;
    CValueButton value;
    Place(icon, 0, 100, 200, 60, L"Icon");
    Place(toggle, 0, 200, 200, 60, L"Toggle");
    Place(option, 0, 300, 200, 60, L"Option");
    Place(value, 0, 400, 200, 60, L"Label");
    // The chevron is 16 pixels wide, from 174 to 189, with white at 173 and at 190.
    EXPECT_EQ(Pixel(189, 130), kChevronColour);
    EXPECT_EQ(Pixel(190, 130), kWhite);
    EXPECT_EQ(Pixel(189 - 15, 130), kChevronColour);
    EXPECT_EQ(Pixel(189 - 16, 130), kWhite);
    // Unchecked, the toggle shows its off colour and the option shows nothing at that spot.
    EXPECT_EQ(Pixel(189, 230), kCheckOffColour);
    EXPECT_EQ(Pixel(189, 330), kWhite);  // no mark while not selected
    EXPECT_EQ(Pixel(189, 430), kChevronColour);

    toggle.SetChecked(true);
    option.SetChecked(true);
    display_->PumpUntilIdle();
    EXPECT_TRUE(toggle.IsChecked());
    EXPECT_EQ(Pixel(189, 230), kCheckOnColour);
    EXPECT_EQ(Pixel(189, 330), kMarkColour);
    // Kind numbers: icon 1, value 2, toggle 3, option 4.
    EXPECT_EQ(toggle.GetKind(), 3);
    EXPECT_EQ(option.GetKind(), 4);
    EXPECT_EQ(icon.GetKind(), 1);
    EXPECT_EQ(value.GetKind(), 2);
}

// The rightmost column of the value's brown ink on the button's picture (-1 when none).
int RightmostValueInk(const CImageButton& button, int left) {
    // Reads the button's own back buffer rather than the display, so nothing else on screen can
    // add ink.
    HDC dc = button.GetBackBuffer().m_hDC;
    int found = -1;
    for (int y = 0; y < button.GetBackBuffer().GetHeight(); ++y) {
        for (int x = left; x < button.GetBackBuffer().GetWidth(); ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // Brown here means red under 235 to leave out white, red above blue by more than 20,
            // and green above 40.
            if (GetRValue(c) < 235 && GetRValue(c) > GetBValue(c) + 20 && GetGValue(c) > 40) {
                found = std::max(found, x);
            }
        }
    }
    return found;
}

TEST_F(ButtonTest, TheValueEndsBeforeTheChevron) {
    CValueButton value;
    Place(value, 0, 100, 240, 60, L"");
    value.SetValue(L"Large");
    display_->PumpUntilIdle();
    // Scanning from column 120 skips the left half, where the empty label would sit.
    const int withChevron = RightmostValueInk(value, 120);
    // The chevron starts at 240 - 10 - 16 = 214; the value ends by 214 - ScaleX(2).
    EXPECT_GT(withChevron, 180);
    // At 192 dpi ScaleX(2) is 4, so the bound is 214 - 4 = 210.
    EXPECT_LT(withChevron, 210);
    EXPECT_EQ(value.GetValue(), L"Large");
}

class NoChevronTest : public ButtonTest {
protected:
    // Drops the resource with id 3025 from the module the fixture builds for the tests of this
    // class.
    std::vector<platform::ModuleEntry> ModuleEntries() override {
        auto entries = ControlTest::ModuleEntries();
        std::erase_if(entries, [](const platform::ModuleEntry& e) { return e.id == 3025; });
        return entries;
    }
};

TEST_F(NoChevronTest, TheValueIsStillVisibleWithoutTheChevron) {
    CValueButton value;
    Place(value, 0, 100, 240, 60, L"");
    value.SetValue(L"Large");
    display_->PumpUntilIdle();
    const int right = RightmostValueInk(value, 120);
    EXPECT_GT(right, 200);  // bounded at 240 - ScaleX(5)
    EXPECT_LT(right, 230);
}

TEST_F(ButtonTest, FramesAreSharedPerLookAndKeyedOnEverythingTheyShow) {
    ReleaseButtonCaches();
    CPlainButton a, b, c, d, e;
    Place(a, 0, 0, 100, 40);
    Place(b, 0, 50, 100, 40);
    // Two buttons of the same look share one cached background.
    EXPECT_EQ(ButtonBackgroundCount(), 1u);
    c.SetFrameStyle(FRAME_TOP);
    Place(c, 0, 100, 100, 40);
    EXPECT_EQ(ButtonBackgroundCount(), 2u);
    d.SetFillColour(RGB(238, 234, 228));
    Place(d, 0, 150, 100, 40);
    e.SetAltCorners(true);
    Place(e, 0, 200, 100, 40);
    // The fill colour and the alternative corners each make a new look, giving four backgrounds.
    EXPECT_EQ(ButtonBackgroundCount(), 4u);
    EXPECT_EQ(Pixel(50, 170), RGB(238, 234, 228));
    EXPECT_EQ(Pixel(0, 200), kAltCornerColour);
    EXPECT_EQ(Pixel(0, 0), kCornerColour);
}

TEST_F(ButtonTest, AfterTheCachesAreReleasedTheNextPaintRendersAgain) {
    CPlainButton button;
    Place(button, 0, 100, 100, 40);
    // Empties the cache while the button still exists.
    ReleaseButtonCaches();
    EXPECT_EQ(ButtonBackgroundCount(), 0u);
    // The size message makes the button lay out again, and the invalidation forces the paint that
    // rebuilds the background.
    SendMessage(button, WM_SIZE, 0, 0);  // a new layout
    InvalidateRect(button, nullptr, FALSE);
    display_->PumpUntilIdle();
    EXPECT_EQ(ButtonBackgroundCount(), 1u);
    EXPECT_EQ(Pixel(0, 100), kCornerColour);
}

TEST_F(ButtonTest, AButtonWithoutSizePaintsNothingAndDoesNotSpin) {
    CPlainButton button;
    Place(button, 0, 100, 0, 0);
    // A button of zero size gets no back-buffer bitmap.
    EXPECT_EQ(button.GetBackBuffer().m_hBitmap, nullptr);
    // Once it is given a size, it paints normally.
    MoveWindow(button, 0, 100, 100, 40, TRUE);
    display_->PumpUntilIdle();
    EXPECT_EQ(Pixel(0, 100), kCornerColour);
}

TEST_F(ButtonTest, PicturesAndCornersComeAtTheSmallScreensDensity) {
    // The small screen is 96 dpi.
    UseSmallScreen();
    CIconButton icon;
    Place(icon, 0, 100, 100, 30, L"");
    // 96 dpi: ScaleX(5) is 5, and the module's single-density pictures are taken as they are.
    EXPECT_EQ(Pixel(94, 115), kChevronColour);
    // A white pixel just right of the picture shows that it ends ScaleX(5) = 5 pixels from the
    // right edge.
    EXPECT_EQ(Pixel(95, 115), kWhite);
    EXPECT_EQ(Pixel(0, 100), kCornerColour);
}

}  // namespace
}  // namespace controltest
