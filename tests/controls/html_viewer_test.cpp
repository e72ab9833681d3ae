/*
 * Drives the HTML viewer window class the way the synopsis view does: text is cleared with
 * WM_SETTEXT, fed in one or more DTM_ADDTEXTW pieces and closed with DTM_ENDOFSOURCE, then the
 * window's picture is captured and measured with the viewer fixture's ink bands, columns, counts
 * and colour rows. The tests cover block layout, fonts, entities, plain text, text arriving in
 * pieces, scrolling through the vertical bar and rewrapping after a resize. Scroll state is read
 * back with GetScrollInfo, and each scroll request pumps the display so the picture reflects it
 * before it is checked.
 */
#include "controls/html_viewer.h"

#include <string>

#include "viewer_fixture.h"

namespace controltest {
namespace {

// The scrolling test relies on a page being exactly kHeight tall.
constexpr int kWidth = 480;
constexpr int kHeight = 600;

class HtmlViewerTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The class must be registered before CreateWindowEx can find it by name.
        ASSERT_TRUE(RegisterHtmlViewerClass());
        // As the synopsis view creates it: a style bit of the phone's viewer, no text.
        viewer_ = CreateWindowEx(0, kHtmlViewerClassName, L"", WS_CHILD | WS_VISIBLE | 0x0200, 0, 0,
                                 kWidth, kHeight, parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(viewer_, nullptr);
    }

    // The synopsis view's way of giving it a text.
    void Show(const std::wstring& html) {
        // Emptying the window first makes each Show replace the text instead of adding to it.
        SendMessage(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        // wParam 0 gives the text as HTML; the entity test passes 1 for plain text.
        SendMessage(viewer_, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(html.c_str()));
        // The pieces test shows that text is already painted before this arrives; the end of the
        // source makes the picture match the whole text.
        SendMessage(viewer_, DTM_ENDOFSOURCE, 0, 0);
    }
    platform::DecodedImage ShowAndPicture(const std::wstring& html) {
        Show(html);
        return Picture(viewer_);
    }
    SCROLLINFO Scroll() {
        // SIF_ALL fetches the range, page and position in one call.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(viewer_, SB_VERT, &info);
        return info;
    }
    // The range runs from 0 to nMax inclusive, so the 0..0 range of an empty viewer gives 1.
    int ContentHeight() { return Scroll().nMax + 1; }
    void Request(WORD code) {
        // Pumping after the message lets the resulting repaint happen before the next picture is
        // taken.
        SendMessage(viewer_, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
        display_->PumpUntilIdle();
    }

    HWND viewer_ = nullptr;
};

TEST_F(HtmlViewerTest, ParagraphsLineBreaksAndListItemsEachTakeLinesOfTheirOwn) {
    struct Case {
        const wchar_t* html;
        // The expected number of lines, each seen as its own band of ink.
        std::size_t bands;
    };
    // Inline text stays on one line; each paragraph, break (in any of its three spellings), list
    // item and heading starts a new one.
    const Case cases[] = {
        {L"one two", 1},
        {L"<p>one</p><p>two</p>", 2},
        {L"one<br>two", 2},
        {L"one<br/>two<br />three", 3},
        {L"<ul><li>apple</li><li>pear</li></ul>", 2},
        {L"<ol><li>first</li><li>second</li><li>third</li></ol>", 3},
        {L"<h2>Heading</h2>body text", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InkBands(ShowAndPicture(c.html)).size(), c.bands) << c.html;
    }
}

TEST_F(HtmlViewerTest, HeadingsAreLargerBoldIsHeavierItalicIsSlanted) {
    const platform::DecodedImage plain = ShowAndPicture(L"<p>Word Word</p>");
    const platform::DecodedImage heading = ShowAndPicture(L"<h1>Word Word</h1>");
    const platform::DecodedImage bold = ShowAndPicture(L"<p><b>Word Word</b></p>");
    const platform::DecodedImage strong = ShowAndPicture(L"<p><strong>Word Word</strong></p>");
    const platform::DecodedImage italic = ShowAndPicture(L"<p><i>Word Word</i></p>");
    const platform::DecodedImage emphasis = ShowAndPicture(L"<p><em>Word Word</em></p>");
    ASSERT_EQ(InkBands(plain).size(), 1u);
    ASSERT_EQ(InkBands(heading).size(), 1u);
    // A heading's band must be more than half again as tall as a plain line, and bold must leave
    // more than a fifth more ink than plain.
    EXPECT_GT(InkBands(heading)[0].height(), InkBands(plain)[0].height() * 3 / 2);
    EXPECT_GT(InkCount(bold), InkCount(plain) * 6 / 5);
    EXPECT_EQ(InkCount(bold), InkCount(strong));
    // Slanted letters: about as much ink, in other places.
    EXPECT_NE(platform::CompareImages(italic, plain, 0).differingPixels, 0);
    // Italic keeps the plain weight, so it leaves less ink than bold even though its pixels move.
    EXPECT_LT(InkCount(italic), InkCount(bold));
    EXPECT_TRUE(platform::CompareImages(italic, emphasis, 0).Matches());
}

TEST_F(HtmlViewerTest, ListItemsAreIndentedPastTheirMarkers) {
    const auto paragraph = InkColumns(ShowAndPicture(L"<p>item</p>"));
    const platform::DecodedImage list = ShowAndPicture(L"<ul><li>item</li></ul>");
    // The marker hangs left of the item's text, which is indented.
    EXPECT_GT(InkColumns(list).first, paragraph.first);
    EXPECT_GT(InkColumns(list).second, paragraph.second);
}

TEST_F(HtmlViewerTest, EntitiesShowTheCharactersThatPlainTextShows) {
    // Named, decimal and hexadecimal entities, including the markup characters, must render
    // exactly as the same characters given as plain text.
    const platform::DecodedImage entities = ShowAndPicture(
        L"&lt;b&gt; Tom &amp; Jerry &quot;caf&eacute;&quot; &#8212; &#x263A; &copy;");
    SendMessage(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    // wParam 1 passes the text as plain, so its "<b>" is shown rather than read as a tag, and the
    // whole text stays on one line.
    SendMessage(viewer_, DTM_ADDTEXTW, 1,
                reinterpret_cast<LPARAM>(L"<b> Tom & Jerry \"caf\u00e9\" \u2014 \u263a \u00a9"));
    SendMessage(viewer_, DTM_ENDOFSOURCE, 0, 0);
    const platform::DecodedImage plain = Picture(viewer_);
    EXPECT_GT(InkCount(plain), 0);
    EXPECT_EQ(InkBands(plain).size(), 1u);
    EXPECT_TRUE(platform::CompareImages(entities, plain, 0).Matches());
    // Plain text keeps its line breaks.
    SendMessage(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessage(viewer_, DTM_ADDTEXTW, 1, reinterpret_cast<LPARAM>(L"one\r\ntwo\nthree"));
    SendMessage(viewer_, DTM_ENDOFSOURCE, 0, 0);
    // Both "\r\n" and a lone "\n" end a line, giving three bands.
    EXPECT_EQ(InkBands(Picture(viewer_)).size(), 3u);
    // A stray ampersand is text, as a browser reads it.
    EXPECT_TRUE(platform::CompareImages(ShowAndPicture(L"Tom & Jerry"),
                                        ShowAndPicture(L"Tom &amp; Jerry"), 0)
                    .Matches());
}

TEST_F(HtmlViewerTest, TextComingInPiecesShowsAsOneText) {
    const platform::DecodedImage whole = ShowAndPicture(L"<p>Hello <b>world</b>, again</p>");
    SendMessage(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    // The pieces split a word and an element, leaving "<b>wor" open when the first picture is
    // taken.
    for (const wchar_t* piece : {L"<p>Hel", L"lo <b>wor"}) {
        SendMessage(viewer_, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(piece));
    }
    EXPECT_GT(InkCount(Picture(viewer_)), 0) << "shown as far as it came before its end";
    // The last piece completes both, and the finished picture must equal the one built from the
    // whole text at once.
    SendMessage(viewer_, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(L"ld</b>, again</p>"));
    SendMessage(viewer_, DTM_ENDOFSOURCE, 0, 0);
    EXPECT_TRUE(platform::CompareImages(Picture(viewer_), whole, 0).Matches());
}

TEST_F(HtmlViewerTest, AnEmptyTextClearsTheViewer) {
    ShowAndPicture(L"<p>Some text</p>");
    // Any text gives more than the one-pixel range of an empty viewer.
    EXPECT_GT(ContentHeight(), 1);
    SendMessage(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    // Emptying clears the picture and the scroll range, and the display itself is checked as well.
    EXPECT_EQ(InkCount(Picture(viewer_)), 0);
    EXPECT_EQ(ContentHeight(), 1);  // range 0 .. 0
    // The screen shows the cleared window too.
    EXPECT_EQ(display_->PixelAt(100, 20), RGB(255, 255, 255));
}

TEST_F(HtmlViewerTest, ALongTextScrollsToItsEndAndNoFurther) {
    std::wstring html;
    for (int i = 0; i < 60; ++i) {
        html += L"<p>Paragraph " + std::to_wstring(i) + L" of a synopsis that goes on.</p>";
    }
    // Only the last paragraph is red, so red rows show whether the end is in view.
    html += L"<p style=\"color: #FF0000\">THE END</p>";
    Show(html);
    const COLORREF red = RGB(255, 0, 0);
    EXPECT_TRUE(RowsOfColour(Picture(viewer_), red).empty());
    const SCROLLINFO info = Scroll();
    const int height = ContentHeight();
    EXPECT_EQ(info.nMin, 0);
    // A page is the whole window height.
    EXPECT_EQ(info.nPage, static_cast<UINT>(kHeight));
    EXPECT_GT(height, 3 * kHeight);
    EXPECT_EQ(info.nPos, 0);

    // Page by page to the end: the position stops at the content height less a page.
    const int last = height - kHeight;
    int pages = 0;
    while (Scroll().nPos < last && pages < 100) {
        Request(SB_PAGEDOWN);
        ++pages;
    }
    // Each step moves a full page until it is clamped, so the count is last over the page, rounded
    // up: with a content height of 2000, last is 1400 and (1400 + 599) / 600 gives 3.
    EXPECT_EQ(pages, (last + kHeight - 1) / kHeight);
    EXPECT_EQ(Scroll().nPos, last);
    // Further page and line steps at the end leave the position where it is.
    Request(SB_PAGEDOWN);
    Request(SB_LINEDOWN);
    EXPECT_EQ(Scroll().nPos, last);
    // The end shows in the lower part of the window, and nothing is painted below the text but
    // the padding.
    const platform::DecodedImage end = Picture(viewer_);
    const std::vector<int> endRows = RowsOfColour(end, red);
    ASSERT_FALSE(endRows.empty());
    // The red text lies in the lower half of the window, above its bottom edge and within
    // ScaleY(40) of it, leaving only padding below.
    EXPECT_GT(endRows.front(), kHeight / 2);
    EXPECT_LT(endRows.back(), kHeight);
    EXPECT_GT(endRows.back(), kHeight - ScaleY(40));
    // Finds the first red pixel of the top red row and checks the display shows it too.
    for (int x = 0; x < end.width; ++x) {
        if (IsColour(end.Pixel(x, endRows.front()), red)) {
            EXPECT_EQ(display_->PixelAt(x, endRows.front()), red) << "the screen shows it too";
            break;
        }
    }

    Request(SB_TOP);
    EXPECT_EQ(Scroll().nPos, 0);
    EXPECT_TRUE(RowsOfColour(Picture(viewer_), red).empty());
    Request(SB_BOTTOM);
    EXPECT_EQ(Scroll().nPos, last);
    // The bar's thumb dragged from the top by a third of the window: about a third of the way.
    Request(SB_TOP);
    RECT client{};
    GetClientRect(viewer_, &client);
    EXPECT_EQ(client.right, kWidth - GetSystemMetrics(SM_CXVSCROLL)) << "the bar is shown";
    // Halfway between the client's right edge and the window's, which is inside the scroll bar.
    const int barX = (client.right + kWidth) / 2;
    // The thumb is dragged a third of the window down from the top; the position is expected
    // between a quarter and a half of last.
    display_->Drag(barX, 5, barX, 5 + kHeight / 3);
    const int middle = Scroll().nPos;
    EXPECT_GT(middle, last / 4);
    EXPECT_LT(middle, last / 2);
    EXPECT_NE(InkCount(Picture(viewer_)), 0);
    // A line step is more than zero and less than ScaleY(40), and the line step back returns
    // exactly to the same place.
    Request(SB_LINEDOWN);
    EXPECT_GT(Scroll().nPos, middle);
    EXPECT_LT(Scroll().nPos, middle + ScaleY(40));
    Request(SB_LINEUP);
    EXPECT_EQ(Scroll().nPos, middle);
    // Paging up stops at 0, and a further line step does not go below it.
    Request(SB_PAGEUP);
    Request(SB_PAGEUP);
    Request(SB_PAGEUP);
    Request(SB_PAGEUP);
    EXPECT_EQ(Scroll().nPos, 0);
    Request(SB_LINEUP);
    EXPECT_EQ(Scroll().nPos, 0);
}

TEST_F(HtmlViewerTest, AShortTextDoesNotScroll) {
    Show(L"<p>Short</p>");
    // Content shorter than the window leaves nothing to scroll, so the requests change neither the
    // position nor the picture.
    EXPECT_LT(ContentHeight(), kHeight);
    const platform::DecodedImage before = Picture(viewer_);
    Request(SB_PAGEDOWN);
    Request(SB_BOTTOM);
    EXPECT_EQ(Scroll().nPos, 0);
    EXPECT_TRUE(platform::CompareImages(Picture(viewer_), before, 0).Matches());
}

TEST_F(HtmlViewerTest, ResizingWrapsTheTextAgainToTheNewWidth) {
    std::wstring words;
    // Eighty repeats make one long paragraph whose line count depends on the width.
    for (int i = 0; i < 80; ++i) {
        words += L"word ";
    }
    Show(L"<p>" + words + L"</p>");
    const int wide = ContentHeight();
    const std::size_t wideLines = InkBands(Picture(viewer_)).size();
    // Halving the width must rewrap to more lines and a taller content height.
    MoveWindow(viewer_, 0, 0, kWidth / 2, kHeight, TRUE);
    display_->PumpUntilIdle();
    EXPECT_GT(ContentHeight(), wide);
    const platform::DecodedImage narrow = Picture(viewer_);
    RECT client{};
    GetClientRect(viewer_, &client);
    // The picture covers the client area only, the bar's width excluded.
    EXPECT_EQ(narrow.width, client.right);
    EXPECT_GT(InkBands(narrow).size(), wideLines);
    // The rewrapped text stays at least ScaleX(4) clear of the right edge.
    EXPECT_LE(InkColumns(narrow).second, client.right - ScaleX(4));
    MoveWindow(viewer_, 0, 0, kWidth, kHeight, TRUE);
    display_->PumpUntilIdle();
    // Restoring the width restores exactly the first layout's height.
    EXPECT_EQ(ContentHeight(), wide);
}

TEST_F(HtmlViewerTest, TextGivenAtCreationIsShown) {
    // Text passed at creation is read as HTML: the bold element stays inline, so there is one
    // line.
    HWND other = CreateWindowEx(0, kHtmlViewerClassName, L"<p>created <b>with</b> text</p>",
                                WS_CHILD | WS_VISIBLE, 0, 0, kWidth, 100, parent_, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(InkBands(Picture(other)).size(), 1u);
    DestroyWindow(other);
}

}  // namespace
}  // namespace controltest
