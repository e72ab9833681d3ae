/*
 * Tests the edit control that RegisterEditControl provides, driving it through the display's
 * typing, key and tap input. Each test places edits as children of a 480x800 dialog and reads back
 * the window text, the caret from EM_GETSEL and the WM_COMMAND notifications the dialog receives.
 * The rendering tests call ComposeScreen and then read screen pixels, so a test can compare text
 * positions and compare one row of text with another. TearDown removes the clipboard source,
 * because the paste test's lambda captures a local variable by reference.
 */
#include "platform/shellui/edit_control.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display/compositor.h"
#include "platform/gdi/gdi.h"
#include "shellui_fixture.h"

namespace shelluitest {
namespace {

class Edit : public ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        // The WC_EDIT class must be registered before MakeEdit can create any edit.
        ASSERT_TRUE(platform::RegisterEditControl());
        dialog_ = Make(nullptr, 0, 0, 480, 800);
    }
    void TearDown() override {
        platform::SetClipboardTextSource(nullptr);
        ShellUiTest::TearDown();
    }
    // The id travels in the HMENU argument, which is how a child window gets its control id and
    // how notifications name their sender. Pump lets the messages of creation run before the test
    // goes on.
    HWND MakeEdit(DWORD style, int y = 100, int width = 300, int id = 6000) {
        HWND e = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | style, 20, y, width, 28,
                                dialog_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                                nullptr, nullptr);
        Pump();
        return e;
    }
    static std::wstring Text(HWND e) {
        wchar_t buffer[256];
        GetWindowText(e, buffer, 256);
        return buffer;
    }
    // EM_GETSEL packs the selection start into the low word; the tests treat that start as the
    // caret.
    static int Caret(HWND e) { return LOWORD(SendMessage(e, EM_GETSEL, 0, 0)); }
    void Press(UINT vk) { display_->Key(vk); }
    // The columns of the screen band y0..y1 between x0 and x1 that hold anything not white.
    std::vector<int> InkColumns(int x0, int x1, int y0, int y1) {
        // The screen is composed first so the pixels read are current. A column counts once, at
        // its first non-white pixel, so the result is sorted and has no duplicates.
        platform::ComposeScreen();
        HDC dc = GetDC(nullptr);
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        ReleaseDC(nullptr, dc);
        return columns;
    }
    // The screen's pixels of a band, row by row.
    std::vector<COLORREF> Band(int x0, int x1, int y0, int y1) {
        // The pixels come row by row, so two bands of the same size compare equal only if every
        // pixel matches.
        platform::ComposeScreen();
        HDC dc = GetDC(nullptr);
        std::vector<COLORREF> out;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                out.push_back(GetPixel(dc, x, y));
            }
        }
        ReleaseDC(nullptr, dc);
        return out;
    }

    HWND dialog_ = nullptr;
};

TEST_F(Edit, TypingInsertsAtTheCaretThatTheKeysMove) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    SetFocus(e);
    display_->Type(L"helo");
    EXPECT_EQ(Text(e), L"helo");
    EXPECT_EQ(Caret(e), 4);
    Press(VK_LEFT);
    display_->Type(L"l");
    EXPECT_EQ(Text(e), L"hello");
    EXPECT_EQ(Caret(e), 4);
    Press(VK_HOME);
    EXPECT_EQ(Caret(e), 0);
    // At position 0, Left, and Backspace further down, change nothing.
    Press(VK_LEFT);  // stays at the start
    EXPECT_EQ(Caret(e), 0);
    Press(VK_DELETE);
    EXPECT_EQ(Text(e), L"ello");
    Press(VK_BACK);  // nothing before the caret
    EXPECT_EQ(Text(e), L"ello");
    Press(VK_END);
    Press(VK_RIGHT);  // stays at the end
    EXPECT_EQ(Caret(e), 4);
    Press(VK_BACK);
    Press(VK_DELETE);  // nothing after the caret
    EXPECT_EQ(Text(e), L"ell");
    display_->Type(L"\r\x1B\t");  // Enter, Escape and Tab type nothing
    EXPECT_EQ(Text(e), L"ell");
    // Each change is reported; setting the text puts the caret at its start.
    SetWindowText(e, L"new text");
    EXPECT_EQ(Caret(e), 0);
    EXPECT_EQ(Text(e), L"new text");
    int changes = 0;
    // Only EN_CHANGE notifications from this edit are counted.
    for (const Heard& h : Of(dialog_, WM_COMMAND)) {
        changes += HIWORD(h.wParam) == EN_CHANGE && h.lParam == reinterpret_cast<LPARAM>(e);
    }
    // Typing "helo" sends 4, inserting "l" sends 1, Delete and Backspace send 1 each and
    // SetWindowText sends 1, which makes 8. The keys that did nothing send none.
    EXPECT_EQ(changes, 8);  // four typed, one inserted, two removed, and the new text
}

TEST_F(Edit, TakingTheFocusByATapIsReportedAsACommand) {
    HWND e = MakeEdit(ES_AUTOHSCROLL, 100, 300, 6001);
    // (100,110) is inside the edit, which spans x 20 to 320 and y 100 to 128.
    display_->Tap(100, 110);
    EXPECT_EQ(GetFocus(), e);
    const auto commands = Of(dialog_, WM_COMMAND);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(LOWORD(commands[0].wParam), 6001);
    EXPECT_EQ(HIWORD(commands[0].wParam), EN_SETFOCUS);
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(e));
    // A tap places the caret: at the start, and past the end of the text.
    SetWindowText(e, L"abcdef");
    // x 22 is at the left edge of the text, and x 310 is past its last character, so the caret
    // goes to 0 and to 6.
    display_->Tap(22, 110);
    EXPECT_EQ(Caret(e), 0);
    display_->Tap(310, 110);
    EXPECT_EQ(Caret(e), 6);
}

TEST_F(Edit, APasswordShowsOnlyStarsButAnswersItsText) {
    HWND secret = MakeEdit(ES_AUTOHSCROLL | ES_PASSWORD, 100);
    HWND plain = MakeEdit(ES_AUTOHSCROLL, 200);
    SetWindowText(secret, L"Wq9|x");
    // The plain edit shows five real stars, so its row is the reference for what the password edit
    // must draw.
    SetWindowText(plain, L"*****");
    Pump();
    EXPECT_EQ(Text(secret), L"Wq9|x");
    EXPECT_EQ(SendMessage(secret, EM_GETPASSWORDCHAR, 0, 0), L'*');
    // The two rows are equal pixel for pixel, and the ink check rules out both rows being blank.
    EXPECT_EQ(Band(20, 320, 100, 128), Band(20, 320, 200, 228));
    EXPECT_FALSE(InkColumns(20, 320, 100, 128).empty());
}

TEST_F(Edit, MarginsMoveTheTextInward) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    SetWindowText(e, L"margin");
    Pump();
    const auto before = InkColumns(20, 320, 100, 128);
    // MAKELONG puts the left margin (25) in the low word and the right margin (7) in the high
    // word.
    SendMessage(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(25, 7));
    EXPECT_EQ(SendMessage(e, EM_GETMARGINS, 0, 0), MAKELONG(25, 7));
    Pump();
    const auto after = InkColumns(20, 320, 100, 128);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    // The text is drawn from the left, so both its first and last ink columns shift by exactly the
    // left margin.
    EXPECT_EQ(after.front() - before.front(), 25);
    EXPECT_EQ(after.back() - before.back(), 25);
}

TEST_F(Edit, AutoScrollKeepsTheCaretInViewAndWithoutItTheTextMustFit) {
    HWND scrolling = MakeEdit(ES_AUTOHSCROLL, 100, 120);
    SetFocus(scrolling);
    const std::wstring longText(60, L'm');
    display_->Type(longText);
    EXPECT_EQ(Text(scrolling), longText);
    // The caret, the last ink at the right, is inside the control.
    auto ink = InkColumns(20, 140, 100, 128);
    ASSERT_FALSE(ink.empty());
    // The control ends at x 140 (20 + 120), so the caret after 60 letters is still drawn inside
    // it.
    EXPECT_LT(ink.back(), 140);
    Press(VK_HOME);  // back to the start: the text's first letter shows at the left edge
    ink = InkColumns(20, 140, 100, 128);
    ASSERT_FALSE(ink.empty());
    // After Home the text scrolls back, and its first letter begins within a few pixels of the
    // control's left edge at x 20.
    EXPECT_LT(ink.front(), 24);

    // Without ES_AUTOHSCROLL the edit keeps only as much text as fits its width and drops the
    // rest.
    HWND fixed = MakeEdit(0, 200, 120, 6002);
    SetFocus(fixed);
    display_->Type(longText);
    const std::wstring kept = Text(fixed);
    EXPECT_GT(kept.size(), 3u);
    EXPECT_LT(kept.size(), longText.size());
    bool maxText = false;
    for (const Heard& h : Of(dialog_, WM_COMMAND)) {
        // The dropped letters must be announced with EN_MAXTEXT from control 6002.
        maxText = maxText || (LOWORD(h.wParam) == 6002 && HIWORD(h.wParam) == EN_MAXTEXT);
    }
    EXPECT_TRUE(maxText);
}

TEST_F(Edit, PasteInsertsTheClipboardsFirstLineWithinTheLimit) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    SetFocus(e);
    display_->Type(L"<>");
    // The caret now sits between "<" and ">", at position 1.
    Press(VK_LEFT);
    std::wstring clipboard = L"user@example.com\r\nsecond line";
    // The clipboard text is read through this callback, which reports failure when the string is
    // empty.
    platform::SetClipboardTextSource([&](std::wstring* text) {
        *text = clipboard;
        return !clipboard.empty();
    });
    display_->Type(L"\x16");  // Ctrl+V
    // Only the first line is inserted. Its 16 characters move the caret from 1 to 17.
    EXPECT_EQ(Text(e), L"<user@example.com>");
    EXPECT_EQ(Caret(e), 17);
    clipboard.clear();
    // An empty clipboard makes the paste do nothing.
    SendMessage(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), L"<user@example.com>");
    // The limit cuts a paste short, and says so.
    SendMessage(e, EM_LIMITTEXT, 20, 0);
    clipboard = L"\u00e9t\u00e9 \u65e5\u672c";
    SendMessage(e, WM_PASTE, 0, 0);
    // The paste is cut after its first two characters, and the rest is dropped.
    EXPECT_EQ(Text(e), L"<user@example.com\u00e9t>");
    bool maxText = false;
    for (const Heard& h : Of(dialog_, WM_COMMAND)) {
        maxText = maxText || HIWORD(h.wParam) == EN_MAXTEXT;
    }
    EXPECT_TRUE(maxText);
}

}  // namespace
}  // namespace shelluitest
