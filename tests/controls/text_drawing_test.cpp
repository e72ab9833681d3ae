/*
 * Tests the wrapped-text routines. NextWord finds the next word. DrawWrappedText lays words into a
 * rectangle and turns the last word that cannot fit into dots. GetLineHeight and MeasureTextHeight
 * measure text through a window's DC or the screen. WrappedText draws in the 16-pixel box font on
 * a white 240 by 120 canvas, and Line reads each 8-pixel cell back as a character, so drawn text
 * compares as a string. DrawWrappedText writes pen x, line y and added height back into the
 * fixture's fields, which are zeroed before each call.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/text_drawing.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "tests/platform/gdi/gdi_fixture.h"

namespace {

// Text in the 16-pixel box font: every character is an 8-pixel cell; letters are boxes over
// rows 1-11 of the line, '.' fills only rows 10-11.
class WrappedText : public ::testing::Test {
protected:
    // Selects the box font with a transparent background and black text. The destructor puts the
    // old font back before deleting this one.
    WrappedText() : canvas_(240, 120) {
        canvas_.Fill(RGB(255, 255, 255));
        font_ = gditest::BoxFont(16);
        old_ = SelectObject(canvas_.dc, font_);
        SetBkMode(canvas_.dc, TRANSPARENT);
        SetTextColor(canvas_.dc, RGB(0, 0, 0));
    }
    ~WrappedText() override {
        SelectObject(canvas_.dc, old_);
        DeleteObject(font_);
    }
    // The line at `top`, from `left`, as text: 'L' a letter, '.' a dot, ' ' nothing.
    std::string Line(int left, int top, int cells = 14) const {
        std::string out;
        for (int cell = 0; cell < cells; ++cell) {
            const int x = left + cell * 8;
            // Row top + 1 is inked only by letters, while row top + 10 is inked by letters and
            // dots alike, so the letter test must come first.
            if (canvas_.Colour(x, top + 1) == RGB(0, 0, 0)) {
                out += 'L';
            } else if (canvas_.Colour(x, top + 10) == RGB(0, 0, 0)) {
                out += '.';
            } else {
                out += ' ';
            }
        }
        // Trailing blanks are trimmed, so an empty line reads as "".
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    }
    void Draw(const wchar_t* text, const RECT& rect) {
        penX_ = lineY_ = added_ = 0;
        DrawWrappedText(canvas_.dc, penX_, lineY_, added_, text, rect, 16, 8);
    }

    gditest::DibCanvas canvas_;
    HFONT font_;
    HGDIOBJ old_;
    int penX_ = 0, lineY_ = 0, added_ = 0;
};

}  // namespace

TEST(NextWord, SkipsBlanksAndLineFeeds) {
    struct Case {
        const wchar_t* text;
        bool found;
        int skipped;
        int length;
    };
    // Spaces and line feeds are skipped, but a tab counts as part of a word. Text made only of
    // blanks returns false, with the cursor at its end and length 0. The length counts characters
    // up to the next blank or line feed.
    const Case cases[] = {
        {L"word", true, 0, 4}, {L"  \n two words", true, 4, 3},
        {L"a\nb", true, 0, 1}, {L" \n \n", false, 4, 0},
        {L"", false, 0, 0},    {L"\ttab", true, 0, 4},
    };
    for (const Case& c : cases) {
        const wchar_t* cursor = c.text;
        int length = -1;
        EXPECT_EQ(NextWord(cursor, length), c.found) << c.skipped;
        EXPECT_EQ(cursor - c.text, c.skipped);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(WrappedText, OneLineHasOneSpaceBetweenWords) {
    // Runs of blanks and empty lines collapse to single spaces between words. The pen ends at 72,
    // one cell past the 64 pixels of "ab cd ef". The text fits on one line, so lineY_ and added_
    // stay 0.
    Draw(L"  ab   cd\n\nef ", RECT{0, 0, 200, 32});
    EXPECT_EQ(Line(0, 0), "LL LL LL");
    EXPECT_EQ(penX_, 72);
    EXPECT_EQ(lineY_, 0);
    EXPECT_EQ(added_, 0);
}

TEST_F(WrappedText, TwoLinesEndWithAShortenedWord) {
    Draw(L"aaa bbb ccc ddd eee fff", RECT{0, 0, 80, 32});
    EXPECT_EQ(Line(0, 0), "LLL LLL");
    // "ddd" loses its three characters to the dots.
    EXPECT_EQ(Line(0, 16), "LLL ...");
    EXPECT_EQ(lineY_, 16);
    EXPECT_EQ(added_, 16);
    EXPECT_EQ(Line(0, 32), "");  // nothing below the rectangle
}

TEST_F(WrappedText, ALongerLastWordKeepsAllButThreeCharacters) {
    Draw(L"aaa bbb cc ddddd eeeeee", RECT{0, 0, 80, 32});
    EXPECT_EQ(Line(0, 0), "LLL LLL LL");
    EXPECT_EQ(Line(0, 16), "LL...");
}

TEST_F(WrappedText, TheFinalWordOfATextThatFitsIsWhole) {
    Draw(L"aaa bbb ccc dd", RECT{0, 0, 80, 32});
    // Nothing follows "dd", so it is drawn whole.
    EXPECT_EQ(Line(0, 16), "LLL LL");
}

TEST_F(WrappedText, AWordWrappedOntoTheLastLineIsShortenedToo) {
    // "ccccccc" does not fit after "aaa bbb" and wraps. On the last line, with "ddd" still to
    // come, it keeps 4 characters plus the dots, 7 cells in all.
    Draw(L"aaa bbb ccccccc ddd", RECT{0, 0, 80, 32});
    EXPECT_EQ(Line(0, 0), "LLL LLL");
    EXPECT_EQ(Line(0, 16), "LLLL...");
    EXPECT_EQ(Line(0, 32), "");
}

TEST_F(WrappedText, ARectangleAwayFromTheOriginWrapsTheSame) {
    Draw(L"aaa bbb ccc ddd eee fff", RECT{40, 50, 120, 82});
    EXPECT_EQ(Line(40, 50), "LLL LLL");
    EXPECT_EQ(Line(40, 66), "LLL ...");
    EXPECT_EQ(Line(0, 50, 5), "");  // nothing left of the rectangle
    EXPECT_EQ(added_, 16);
}

TEST_F(WrappedText, AWordWiderThanTheLineIsCutWhereItStands) {
    Draw(L"abcdefghijkl xy", RECT{0, 0, 80, 48});
    // The 12-character word is cut to its first 7 characters plus the dots to fill 10 cells. "xy"
    // then starts a new line.
    EXPECT_EQ(Line(0, 0), "LLLLLLL...");
    EXPECT_EQ(Line(0, 16), "LL");  // the next word wraps; the first line was never empty
    // Empty text draws nothing and leaves the pen and the added height at 0.
    Draw(L"", RECT{0, 0, 80, 48});
    EXPECT_EQ(penX_, 0);
    EXPECT_EQ(added_, 0);
}

TEST(TextMeasure, LineHeightAndTextHeightThroughTheScreen) {
    HFONT font = gditest::BoxFont(16);
    // The line height is the font height times the number of lines, so 16 for one line and 48 for
    // three.
    EXPECT_EQ(GetLineHeight(nullptr, font, 1), 16);
    EXPECT_EQ(GetLineHeight(nullptr, font, 3), 48);
    EXPECT_EQ(MeasureTextHeight(nullptr, 40, L"ab cd ef", font, DT_WORDBREAK), 32);
    EXPECT_EQ(MeasureTextHeight(nullptr, 40, L"ab cd ef", font, DT_SINGLELINE), 16);
    EXPECT_EQ(MeasureTextHeight(nullptr, 40, nullptr, font, 0), 0);
    // A window without a DC measures nothing.
    EXPECT_EQ(GetLineHeight(reinterpret_cast<HWND>(0x1234), font, 1), 0);
    DeleteObject(font);
}

namespace {
// A window whose DC draws on the screen; counts the DCs given out and released.
class CountingWindow : public platform::WindowDcProvider {
public:
    // Each call counts one DC given out and targets the screen bitmap, clipped to 100 by 100.
    bool GetWindowDcTarget(HWND, platform::WindowDcTarget* target) override {
        ++given;
        target->surface = platform::GetScreenBitmap();
        target->clip = RECT{0, 0, 100, 100};
        return true;
    }
    void WindowDcReleased(HWND) override { ++released; }
    int given = 0;
    int released = 0;
};
}  // namespace

// Each of the two measurements takes one DC and releases it, so both counters end at 2. The
// provider is cleared before the font is deleted.
TEST(TextMeasure, TheWindowDcIsReleasedEveryTime) {
    CountingWindow window;
    platform::SetWindowDcProvider(&window);
    HWND hwnd = reinterpret_cast<HWND>(0x40);
    HFONT font = gditest::BoxFont(20);
    EXPECT_EQ(GetLineHeight(hwnd, font, 2), 40);
    EXPECT_EQ(MeasureTextHeight(hwnd, 50, L"abc def", font, DT_WORDBREAK), 40);
    EXPECT_EQ(window.given, 2);
    EXPECT_EQ(window.released, 2);
    platform::SetWindowDcProvider(nullptr);
    DeleteObject(font);
}
