#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_fixture.h"

using gditest::BoxFont;
using gditest::DibCanvas;

namespace {

constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(255, 255, 255);

// Box font of 16 pixels: ascent 12, descent 4, advance 8, ink in columns [0, 7) and rows
// [1, 12) of each cell.
class BoxText : public ::testing::Test {
protected:
    BoxText() : canvas_(100, 60) {
        canvas_.Fill(kPaper);
        font_ = BoxFont(16);
        oldFont_ = SelectObject(canvas_.dc, font_);
        SetTextColor(canvas_.dc, kInk);
        SetBkMode(canvas_.dc, TRANSPARENT);
    }
    ~BoxText() override {
        SelectObject(canvas_.dc, oldFont_);
        DeleteObject(font_);
    }
    bool Inked(int x, int y) const { return canvas_.Colour(x, y) == kInk; }
    // Number of inked boxes on the row y, counting runs of ink.
    int BoxesOnRow(int y) const {
        int boxes = 0;
        bool inside = false;
        for (int x = 0; x < canvas_.width; ++x) {
            const bool ink = Inked(x, y);
            if (ink && !inside) {
                ++boxes;
            }
            inside = ink;
        }
        return boxes;
    }
    int FirstInkX(int y) const {
        for (int x = 0; x < canvas_.width; ++x) {
            if (Inked(x, y)) {
                return x;
            }
        }
        return -1;
    }
    int Draw(const wchar_t* text, RECT rect, UINT format) {
        return DrawText(canvas_.dc, text, -1, &rect, format);
    }

    DibCanvas canvas_;
    HFONT font_;
    HGDIOBJ oldFont_;
};

}  // namespace

TEST_F(BoxText, MetricsAndExtentsAreFixed) {
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetrics(canvas_.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    SIZE size{};
    int fit = 0;
    int partial[5] = {};
    ASSERT_TRUE(GetTextExtentExPoint(canvas_.dc, L"ab cd", 5, 20, &fit, partial, &size));
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 16);
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(partial[4], 40);
}

TEST_F(BoxText, ExtTextOutDrawsFromTheCellTopLeft) {
    ExtTextOut(canvas_.dc, 10, 5, 0, nullptr, L"AB", 2, nullptr);
    EXPECT_FALSE(Inked(10, 5));  // row 0 of the cell is blank
    EXPECT_TRUE(Inked(10, 6));
    EXPECT_TRUE(Inked(16, 16));
    EXPECT_FALSE(Inked(17, 6));  // the gap column between boxes
    EXPECT_TRUE(Inked(18, 6));
    EXPECT_FALSE(Inked(10, 17));
}

TEST_F(BoxText, OpaqueModeFillsTheTextCells) {
    SetBkMode(canvas_.dc, OPAQUE);
    SetBkColor(canvas_.dc, RGB(0, 255, 0));
    ExtTextOut(canvas_.dc, 0, 0, 0, nullptr, L"A ", 2, nullptr);
    EXPECT_EQ(canvas_.Colour(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas_.Colour(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(canvas_.Colour(16, 0), kPaper);
    EXPECT_EQ(canvas_.Colour(3, 3), kInk);
}

TEST_F(BoxText, UnderlineRunsUnderTheWholeText) {
    HFONT underlined = BoxFont(16, true);
    SelectObject(canvas_.dc, underlined);
    ExtTextOut(canvas_.dc, 0, 0, 0, nullptr, L"A B", 3, nullptr);
    for (int x = 0; x < 24; ++x) {
        EXPECT_TRUE(Inked(x, 12)) << x;
    }
    SelectObject(canvas_.dc, font_);
    DeleteObject(underlined);
}

TEST_F(BoxText, DrawTextHorizontalAndVerticalPlacement) {
    struct Case {
        UINT format;
        int firstInkX;
        int inkRow;
    };
    // A rectangle (0,0)-(100,40); "AB" is 16 wide and 16 high.
    const Case cases[] = {
        {DT_LEFT | DT_SINGLELINE, 0, 1},
        {DT_CENTER | DT_SINGLELINE, 42, 1},
        {DT_RIGHT | DT_SINGLELINE, 84, 1},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 42, 13},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 84, 25},
        {DT_VCENTER, 0, 1},  // without DT_SINGLELINE vertical alignment has no effect
        {DT_BOTTOM, 0, 1},
    };
    for (const Case& c : cases) {
        canvas_.Fill(kPaper);
        EXPECT_EQ(Draw(L"AB", RECT{0, 0, 100, 40}, c.format), 16) << c.format;
        EXPECT_EQ(FirstInkX(c.inkRow), c.firstInkX) << c.format;
        EXPECT_FALSE(Inked(c.firstInkX, c.inkRow - 1)) << c.format;
    }
}

TEST_F(BoxText, DrawTextWrapsAtBlanksAndReturnsTheHeight) {
    // Each character is one box 7 pixels wide in an 8-pixel cell; "ab cd" is 40 pixels.
    // "ef  gh" is 48 pixels, so "gh" goes to a third line.
    EXPECT_EQ(Draw(L"ab cd ef  gh", RECT{0, 0, 40, 60}, DT_WORDBREAK), 48);
    EXPECT_EQ(BoxesOnRow(1), 4);
    EXPECT_EQ(BoxesOnRow(17), 2);
    EXPECT_EQ(FirstInkX(33), 0);  // a wrapped line starts at its word, not at the blanks
    EXPECT_EQ(BoxesOnRow(33), 2);
}

TEST_F(BoxText, DrawTextLineBreaksAndCalcRect) {
    RECT r{5, 5, 45, 5};
    // "ab cd" fits 40 pixels, "ef" follows on the second line, the line feed starts a third.
    EXPECT_EQ(DrawText(canvas_.dc, L"ab cd ef\nxyz", -1, &r, DT_WORDBREAK | DT_CALCRECT), 48);
    EXPECT_EQ(r.bottom, 5 + 48);
    EXPECT_EQ(r.right, 45);
    EXPECT_EQ(canvas_.Colour(6, 6), kPaper);  // DT_CALCRECT draws nothing

    RECT single{0, 0, 0, 0};
    EXPECT_EQ(DrawText(canvas_.dc, L"abc", -1, &single, DT_SINGLELINE | DT_CALCRECT), 16);
    EXPECT_EQ(single.right, 24);

    // A word longer than the line stands alone and widens the measured rectangle.
    RECT narrow{0, 0, 20, 0};
    EXPECT_EQ(DrawText(canvas_.dc, L"a abcdef b", -1, &narrow, DT_WORDBREAK | DT_CALCRECT), 48);
    EXPECT_EQ(narrow.right, 48);

    // Short text measures narrower than the rectangle it was given.
    RECT wide{0, 0, 200, 0};
    EXPECT_EQ(DrawText(canvas_.dc, L"ab cd", -1, &wide, DT_WORDBREAK | DT_CALCRECT), 16);
    EXPECT_EQ(wide.right, 40);

    RECT empty{0, 0, 50, 0};
    EXPECT_EQ(DrawText(canvas_.dc, L"", -1, &empty, DT_WORDBREAK | DT_CALCRECT), 0);
    EXPECT_EQ(empty.bottom, 0);
}

TEST_F(BoxText, DrawTextEllipsisAndClipping) {
    // 10 characters (80 px) in 44 px: 2 characters + "..." (40 px) fit.
    // The box font draws '.' as a low dot: two letters on row 1, five marks on row 11.
    Draw(L"abcdefghij", RECT{0, 0, 44, 20}, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(BoxesOnRow(1), 2);
    EXPECT_EQ(BoxesOnRow(11), 5);
    EXPECT_FALSE(Inked(40, 11));
    canvas_.Fill(kPaper);
    Draw(L"abcdefghij", RECT{0, 0, 44, 20}, DT_SINGLELINE | DT_WORD_ELLIPSIS);
    EXPECT_EQ(BoxesOnRow(1), 2);
    EXPECT_EQ(BoxesOnRow(11), 5);
    canvas_.Fill(kPaper);
    // Without an ellipsis the text is cut at the rectangle's edge.
    Draw(L"abcdefghij", RECT{0, 0, 44, 20}, DT_SINGLELINE);
    EXPECT_TRUE(Inked(43, 1));
    EXPECT_FALSE(Inked(44, 1));
    canvas_.Fill(kPaper);
    Draw(L"abcdefghij", RECT{0, 0, 44, 20}, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_TRUE(Inked(44, 1));
}

TEST_F(BoxText, DrawTextPrefixes) {
    RECT r{0, 0, 0, 0};
    DrawText(canvas_.dc, L"a&&b&c", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(r.right, 32);  // "a&bc"
    r = RECT{0, 0, 0, 0};
    DrawText(canvas_.dc, L"a&&b&c", -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.right, 48);
    r = RECT{0, 0, 0, 0};
    DrawText(canvas_.dc, L"abcdef", 3, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(r.right, 24);
}

TEST(GdiFreeType, DefaultFaceDrawsWhereItMeasures) {
    DibCanvas canvas(200, 40);
    canvas.Fill(RGB(255, 255, 255));
    LOGFONTW regular{};
    regular.lfHeight = -20;
    regular.lfWeight = FW_NORMAL;
    regular.lfQuality = CLEARTYPE_QUALITY;
    LOGFONTW bold = regular;
    bold.lfWeight = FW_BOLD;
    HFONT regularFont = CreateFontIndirect(&regular);
    HFONT boldFont = CreateFontIndirect(&bold);
    ASSERT_NE(regularFont, nullptr);
    ASSERT_NE(boldFont, nullptr);

    HGDIOBJ old = SelectObject(canvas.dc, regularFont);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm));
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_LT(tm.tmHeight, 40);
    SIZE regularSize{};
    GetTextExtentPoint32(canvas.dc, L"Quillet", 7, &regularSize);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    ExtTextOut(canvas.dc, 10, 5, 0, nullptr, L"Quillet", 7, nullptr);
    int minX = 1000, maxX = -1, darkest = 255, grey = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            const int v = GetRValue(canvas.Colour(x, y));
            if (v < 255) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                darkest = std::min(darkest, v);
                grey += v > 0 && v < 255;
            }
        }
    }
    EXPECT_EQ(darkest, 0);
    EXPECT_GT(grey, 0);  // anti-aliased edges
    EXPECT_GE(minX, 10);
    EXPECT_LE(maxX, 10 + regularSize.cx + 1);
    EXPECT_GT(maxX, 10 + regularSize.cx / 2);

    SelectObject(canvas.dc, boldFont);
    SIZE boldSize{};
    GetTextExtentPoint32(canvas.dc, L"Quillet", 7, &boldSize);
    EXPECT_GT(boldSize.cx, regularSize.cx);  // the real bold face is wider

    SelectObject(canvas.dc, old);
    DeleteObject(regularFont);
    DeleteObject(boldFont);
}
