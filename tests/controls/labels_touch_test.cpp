/*
 * Checks which pointer event makes each label-like control send its WM_COMMAND, and what each one
 * paints. Every test creates controls under parent_ and pumps the display until idle. It then
 * reads screen pixels through Pixel and the parent's command log through Commands. A link fires on
 * button-down. A touch area fires on its own button-up, but only while it still holds the pointer.
 * Painter is passed to the touch area through SetPainter and records what the area hands it. The
 * image-label test empties the label caches first, so its count of shared backgrounds starts from
 * zero.
 */
#include "control_fixture.h"
#include "controls/labels.h"
#include "controls/touch_area.h"

namespace controltest {
namespace {

constexpr UINT kLinkId = 7101;
constexpr UINT kAreaId = 7102;

// Counts its calls and keeps the last id it was given. It blacks a 4 by 4 square in the client's
// bottom-right corner, so a test can find its ink on the screen.
class Painter : public ITouchAreaPainter {
public:
    void Paint(HDC dc, const RECT& client, UINT id) override {
        ++paints;
        lastId = id;
        RECT dot{client.right - 4, client.bottom - 4, client.right, client.bottom};
        FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    int paints = 0;
    UINT lastId = 0;
};

using LabelTest = ControlTest;

// The drag starts inside the link at (10,110) and ends far outside it at (300,600). One command
// still arrives, so the link must have answered on button-down, before the pointer left it.
TEST_F(LabelTest, ALinkAnswersOnButtonDownEvenWhenThePointerLeaves) {
    CLinkLabel link;
    link.Create(parent_, RECT{0, 100, 200, 140}, L"Create an account", WS_CHILD | WS_VISIBLE, 0,
                kLinkId);
    display_->PumpUntilIdle();
    EXPECT_EQ(Pixel(1, 101), RGB(255, 255, 255));
    display_->Drag(10, 110, 300, 600);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kLinkId, 0));
}

TEST_F(LabelTest, ATouchAreaTapsOnItsOwnButtonUpWhereverThePointerEnds) {
    Painter painter;
    CTouchArea area;
    area.SetPainter(&painter);
    area.Create(parent_, RECT{0, 200, 200, 300}, L"", WS_CHILD | WS_VISIBLE, 0, kAreaId);
    display_->PumpUntilIdle();
    EXPECT_GE(painter.paints, 1);
    EXPECT_EQ(painter.lastId, kAreaId);
    EXPECT_EQ(Pixel(100, 250), RGB(255, 255, 255));
    // The area's client is 200 by 100, so the painter's square covers client (196..199, 96..99),
    // which is screen (196..199, 296..299). The centre at (100,250) stays white.
    EXPECT_EQ(Pixel(199, 299), RGB(0, 0, 0));
    display_->Drag(50, 250, 400, 700);  // released outside: still a tap
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kAreaId, 0));
}

// The link, at rows 150 to 190, lies over the area, at rows 100 to 300. The tap at (50,170) lands
// on the link, and the command handler hides the link before the finger lifts.
TEST_F(LabelTest, AStrayButtonUpFromALinkAboveDoesNotFireTheTouchArea) {
    CTouchArea area;
    area.Create(parent_, RECT{0, 100, 200, 300}, L"", WS_CHILD | WS_VISIBLE, 0, kAreaId);
    CLinkLabel link;
    link.Create(parent_, RECT{0, 150, 200, 190}, L"Forgot your password?", WS_CHILD | WS_VISIBLE, 0,
                kLinkId);
    display_->PumpUntilIdle();
    // The link's command opens a dialog over it; the finger lifts over the area beneath.
    OnCommand() = [&link](WPARAM) { ShowWindow(link, SW_HIDE); };
    display_->Tap(50, 170);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kLinkId, 0));
    // Client (50,70) of the area is screen (50,170), where the finger lifted. The area never saw
    // the matching button-down, so no second command may follow.
    SendMessage(area, WM_LBUTTONUP, 0, MAKELPARAM(50, 70));
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(LabelTest, ATouchAreaThatLostThePointerDoesNotFire) {
    CTouchArea area;
    area.Create(parent_, RECT{0, 100, 200, 300}, L"", WS_CHILD | WS_VISIBLE, 0, kAreaId);
    display_->PumpUntilIdle();
    SendMessage(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Capture passes to the parent and is then released, so the area no longer holds the pointer
    // when its button-up arrives.
    SetCapture(parent_);
    ReleaseCapture();
    SendMessage(area, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(LabelTest, ALabelIsACaptionOnATintedBand) {
    CLabel label;
    label.Create(parent_, RECT{0, 100, 240, 140}, L"Synopsis", WS_CHILD | WS_VISIBLE);
    CLabel white;
    white.SetBackColour(RGB(255, 255, 255));
    white.SetTextFormat(DT_VCENTER);
    white.Create(parent_, RECT{0, 150, 240, 190}, L"Delete", WS_CHILD | WS_VISIBLE);
    display_->PumpUntilIdle();
    // A label with default settings fills its whole rectangle, from (1,101) to (239,139), with the
    // band colour RGB(238,234,228). SetBackColour, called before Create, replaces that colour, as
    // the white label at row 151 shows.
    EXPECT_EQ(Pixel(1, 101), RGB(238, 234, 228));
    EXPECT_EQ(Pixel(239, 139), RGB(238, 234, 228));
    EXPECT_EQ(Pixel(1, 151), RGB(255, 255, 255));
    // A label with default settings uses font 1 from the shared FontTable.
    EXPECT_EQ(SendMessage(label, WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(FontTable::GetInstance()->GetFont(1)));
}

TEST_F(LabelTest, ImageLabelsShareFramesByLookAndRepaintANewText) {
    ReleaseLabelCaches();
    CImageLabel a, b, c;
    a.Create(parent_, RECT{0, 100, 200, 160}, L"", WS_CHILD | WS_VISIBLE);
    b.Create(parent_, RECT{0, 200, 200, 260}, L"", WS_CHILD | WS_VISIBLE);
    c.SetFrameStyle(FRAME_BOTTOM);
    c.Create(parent_, RECT{0, 300, 200, 360}, L"", WS_CHILD | WS_VISIBLE);
    display_->PumpUntilIdle();
    // a and b share one look, and c's FRAME_BOTTOM gives a second, so three labels make two
    // backgrounds.
    EXPECT_EQ(LabelBackgroundCount(), 2u);
    EXPECT_EQ(Pixel(0, 100), kCornerColour);
    // c's top-left pixel shows the frame colour instead of kCornerColour, while its bottom-left,
    // at (0,359), still shows the corner.
    EXPECT_EQ(Pixel(0, 300), RGB(209, 205, 193));  // style 2: top corners square
    EXPECT_EQ(Pixel(0, 359), kCornerColour);
    EXPECT_EQ(Pixel(100, 130), RGB(255, 255, 255));
    SetWindowText(a, L"WWWWWWWWWWWWWWWW");
    display_->PumpUntilIdle();
    bool ink = false;
    // Any pixel along row 130 with red below 128 counts as ink. It shows that the new text was
    // painted over the label's white middle.
    for (int x = 10; x < 190 && !ink; ++x) {
        ink = GetRValue(Pixel(x, 130)) < 128;
    }
    EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace controltest
