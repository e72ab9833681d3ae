/*
 * Drives the book details view through the running program as a user would. Each test starts
 * signed in, adds books to the library, refills the list and opens the details from a row's
 * chevron or from the reader's toolbar. It then taps the header, synopsis and delete controls,
 * answers the confirmation boxes, and moves between views with Back keys and posted frame
 * messages. The fixture's Command and PostToFrame helpers pump the display until idle, so each
 * check sees the views after every queued message has run. On teardown the fixture calls
 * SnapshotOnFailure with the test's name before the journey is torn down.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls/html_viewer.h"
#include "controls/res_string.h"
#include "platform/base/files.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/book_details_view.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/resource_ids.h"
#include "shell/synopsis_view.h"
#include "tests/engine/epub_builder.h"
#include "tests/server/standin_services.h"
#include "tests/shell/library_journey.h"

namespace shelltest {
namespace {

constexpr const char* kHarbour = "9781000000011";  // of the demo library, delivery id 3001

// Fixture over LibraryJourney; its helpers reach the shown view through the frame, so they act on
// whichever view is on top at that moment.
class BookDetailsView : public LibraryJourney {
protected:
    void TearDown() override {
        SnapshotOnFailure(::testing::UnitTest::GetInstance()->current_test_info()->name());
        LibraryJourney::TearDown();
    }

    // A reference cannot be null, so when another view is shown this records a failure naming the
    // frame's view id and throws rather than return a bad view.
    CViewBookDetails& Details() {
        auto* view = dynamic_cast<CViewBookDetails*>(Frame().GetView());
        if (view == nullptr) {
            ADD_FAILURE() << "the details view is not shown (view " << Frame().GetViewId() << ")";
            throw std::runtime_error("no details view");
        }
        return *view;
    }

    // Taps the row's chevron, not its text: a tap on the text opens the book in the reader, as the
    // reader test below does.
    void OpenDetails(const std::string& ean) {
        TapChevron(RowOf(ean));
        ASSERT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    }

    // Posts to the shown view's own window, not to the frame, then pumps so the view has acted
    // before the caller checks.
    void Command(UINT id) {
        PostMessage(Frame().GetView()->m_hWnd, WM_COMMAND, id, 0);
        display().PumpUntilIdle();
    }

    // The view id travels in wParam, as WM_PUSH_VIEW and WM_SWITCH_VIEW take it; WM_BACK is given
    // 0.
    void PostToFrame(UINT msg, int viewId) {
        PostMessage(g_hMainFrame, msg, static_cast<WPARAM>(viewId), 0);
        display().PumpUntilIdle();
    }

    // Reads at most 511 characters plus the terminator, which is enough for the short synopses
    // these tests look for.
    std::wstring Text(HWND hwnd) {
        wchar_t text[512] = {};
        GetWindowText(hwnd, text, 512);
        return text;
    }
};

TEST_F(BookDetailsView, ChevronShowsHeaderAndStrippedSynopsisWhichOpensInFull) {
    StartSignedIn();
    // The synopsis holds tags and the entities &amp; and &nbsp;, so the checks below can tell
    // stripped, decoded text from raw HTML.
    Book book = MakeBook("9790000000300", "Shelf Book", "3101");
    book.synopsis = "<p>About <b>this</b> book &amp; more.</p><p>Second&nbsp;part.</p>";
    AddBook(book);
    Refill();
    OpenDetails("9790000000300");
    EXPECT_EQ(Details().Header().GetTitle(), L"Shelf Book");
    // No book file is written here, unlike the tests that call WriteBookFile, so the header
    // reports the book as missing.
    EXPECT_EQ(Details().Header().GetState(), CBookHeader::STATE_MISSING);
    ASSERT_TRUE(Details().ShowsSynopsis());
    const std::wstring shown = Text(Details().SynopsisButton());
    EXPECT_NE(shown.find(L"About this book & more."), std::wstring::npos) << shown.c_str();
    EXPECT_EQ(shown.find(L'<'), std::wstring::npos);
    // No other & may come before the decoded one in "& more", so no raw entity is left ahead of
    // it.
    EXPECT_EQ(shown.find(L"&"), shown.find(L"& more"));
    // A book that is not on the phone cannot be deleted.
    EXPECT_FALSE(Details().ShowsDeleteSection());
    EXPECT_FALSE(IsWindowVisible(Details().DeleteButton()));

    TapWindow(Details().SynopsisButton());
    display().PumpUntilIdle();
    ASSERT_EQ(Frame().GetViewId(), VIEW_SYNOPSIS);
    auto* synopsis = dynamic_cast<CViewSynopsis*>(Frame().GetView());
    ASSERT_NE(synopsis, nullptr);
    ASSERT_NE(synopsis->GetViewer(), nullptr);
    // The viewer found by its window class must be this view's own, not another left open.
    EXPECT_EQ(FindWindowByClass(kHtmlViewerClassName), synopsis->GetViewer());
    // A vertical scroll range above zero shows the HTML was laid out to a height, not just
    // created.
    SCROLLINFO laidOut{};
    laidOut.cbSize = sizeof(laidOut);
    laidOut.fMask = SIF_RANGE;
    GetScrollInfo(synopsis->GetViewer(), SB_VERT, &laidOut);
    EXPECT_GT(laidOut.nMax, 0) << "the synopsis was not laid out";

    // Back leads to the details, and from there to the library.
    Command(IDM_BACK);
    ASSERT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    // Releasing the volume-up key is no Back; releasing Back is.
    display().Key(VK_F6);
    display().PumpUntilIdle();
    EXPECT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    display().Key(VK_ESCAPE);
    display().PumpUntilIdle();
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

TEST_F(BookDetailsView, BookWithoutSynopsisShowsNeither) {
    StartSignedIn();
    Book book = MakeBook("9790000000317", "Plain Book");
    // With an empty synopsis both the synopsis text and its button stay hidden.
    book.synopsis = "";
    AddBook(book);
    Refill();
    OpenDetails("9790000000317");
    EXPECT_FALSE(Details().ShowsSynopsis());
    EXPECT_FALSE(IsWindowVisible(Details().SynopsisButton()));
}

TEST_F(BookDetailsView, HeaderDownloadsThenTheDeleteSectionAppearsAndDeletes) {
    StartSignedIn();
    // A real library book whose file is a zip holding only a mimetype entry, so tapping the header
    // runs a download to completion.
    tqtest::AddLibraryBook("3001", kHarbour, tqtest::TinyZip("mimetype", "application/epub+zip"));
    OpenDetails(kHarbour);
    EXPECT_FALSE(Details().ShowsDeleteSection());

    // A tap on a missing book's header starts its download; the state is read after one pump,
    // before AwaitIdle lets the download finish.
    TapWindow(Details().Header());
    display().PumpUntilIdle();
    EXPECT_EQ(Details().Header().GetState(), CBookHeader::STATE_DOWNLOADING);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(Details().Header().GetState(), CBookHeader::STATE_ON_DEVICE);
    ASSERT_TRUE(std::filesystem::exists(BookFilePath(kHarbour)));
    // Decided again once the download has ended.
    EXPECT_TRUE(Details().ShowsDeleteSection());
    EXPECT_TRUE(IsWindowVisible(Details().DeleteButton()));

    // Read from the details, then come back to them from the reader.
    TapWindow(Details().Header());
    display().PumpUntilIdle();
    EXPECT_EQ(Frame().GetViewId(), VIEW_READER);
    EXPECT_EQ(AppState::GetInstance()->readingEan(), kHarbour);
    // Pushing the details, then the synopsis, then one Back leaves the details on top with the
    // reader below them in the back stack.
    PostToFrame(WM_PUSH_VIEW, VIEW_BOOK_DETAILS);
    PostToFrame(WM_PUSH_VIEW, VIEW_SYNOPSIS);
    PostToFrame(WM_BACK, 0);
    ASSERT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);

    // "No" keeps the book.
    AnswerNextBox(IDNO);
    TapWindow(Details().DeleteButton());
    display().PumpUntilIdle();
    ASSERT_EQ(Boxes().size(), 1u);
    // Only the low four bits, the button group, are compared, so icon flags in the box do not
    // matter.
    EXPECT_EQ(Boxes()[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(std::filesystem::exists(BookFilePath(kHarbour)));

    // "Yes" deletes the file alone, forgets it as the book being read and leads to the
    // library, not back to the reader of the deleted book.
    AnswerNextBox(IDYES);
    TapWindow(Details().DeleteButton());
    display().PumpUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(BookFilePath(kHarbour)));
    EXPECT_EQ(AppState::GetInstance()->readingEan(), AppState::kNoBook);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    // With the back stack empty, Back from the library cannot return to the reader of the removed
    // book.
    EXPECT_TRUE(Frame().GetBackStack().empty());
    const int row = RowOf(kHarbour);
    ASSERT_GE(row, 0) << "the library row stays";
    // The row stays and only its download state returns to missing, since only the file was
    // deleted.
    EXPECT_EQ(Library().Items()[row]->downloadState, DOWNLOAD_MISSING);
}

TEST_F(BookDetailsView, DeleteRefusedWhileDownloadingSaysSoAndKeepsTheBook) {
    StartSignedIn();
    AddBook(MakeBook("9790000000331", "Busy Book"));
    // The book has a file and is the one being read, so the test can check that both are kept when
    // the delete is refused.
    WriteBookFile("9790000000331");
    ASSERT_TRUE(AppState::GetInstance()->SetReadingEan("9790000000331"));
    Refill();
    OpenDetails("9790000000331");
    ASSERT_TRUE(Details().ShowsDeleteSection());
    // A download of the book starts while the details are shown.
    TQServer::GetInstance()->SetCurrentDownload("9790000000331");
    // Yes answers the confirmation; the refusal then shows a second box with IDS_DELETE_FAILED.
    AnswerNextBox(IDYES);
    TapWindow(Details().DeleteButton());
    display().PumpUntilIdle();
    // Cleared before the assertions, since a failing ASSERT returns at once and would leave the
    // download set.
    TQServer::GetInstance()->SetCurrentDownload("");
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, std::wstring(CResString(IDS_DELETE_FAILED)));
    EXPECT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    EXPECT_TRUE(std::filesystem::exists(BookFilePath("9790000000331")));
    EXPECT_EQ(AppState::GetInstance()->readingEan(), "9790000000331");
    // While it downloads the book is not there to delete.
    EXPECT_EQ(Details().Header().GetState(), CBookHeader::STATE_DOWNLOADING);
    EXPECT_FALSE(Details().ShowsDeleteSection());
}

TEST_F(BookDetailsView, FromTheReaderTheyAreTheOpenBooksWhateverRowWasTappedLast) {
    StartSignedIn();
    Book reading = MakeBook("9790000000348", "Open Book");
    reading.synopsis = "<p>The book on screen.</p>";
    AddBook(reading);
    // This book's file is a real EPUB with 300 words, so the reader can open and lay out a page.
    ASSERT_TRUE(platform::WriteFileReplacing(
        BookFilePath(reading.ean),
        enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p>" + enginetest::Words(300, "a") + "</p>"}})));
    Book other = MakeBook("9790000000355", "Other Book");
    other.synopsis = "<p>Another book.</p>";
    AddBook(other);
    WriteBookFile(other.ean);
    Refill();

    // True once the reader has a document open, has finished loading and shows its toolbar, so its
    // details button can be tapped.
    auto pageShows = [this] {
        auto* reader = dynamic_cast<CViewReader*>(Frame().GetView());
        return reader && reader->IsDocumentOpen() && !reader->IsLoading() &&
               IsWindowVisible(reader->Toolbar());
    };
    // Tapping the row's text opens the book in the reader and makes it the book being read.
    TapRowText(RowOf(reading.ean));
    ASSERT_TRUE(PumpUntil(pageShows));
    PostToFrame(WM_SWITCH_VIEW, VIEW_LIBRARY);
    // The other book's details are looked at last, then left.
    OpenDetails(other.ean);
    Command(IDM_BACK);
    ASSERT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    // Selecting the reader tab returns to the open book without tapping its row again.
    PostMessage(g_hMainFrame, WM_SELECTION_CHANGED, ID_TAB_READER, 0);
    ASSERT_TRUE(PumpUntil(pageShows));

    // pageShows has just confirmed that the view is a reader, so the unchecked cast holds.
    auto* reader = static_cast<CViewReader*>(Frame().GetView());
    // DetailsRect is taken as offsets from the toolbar window's top-left: a bar at (0, 700) with a
    // button from x 400 to 480 and y 0 to 60 gives a tap at (440, 730).
    const RECT button = reader->Toolbar().DetailsRect();
    RECT bar;
    GetWindowRect(reader->Toolbar(), &bar);
    display().Tap(bar.left + (button.left + button.right) / 2,
                  bar.top + (button.top + button.bottom) / 2);
    ASSERT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    // The details show the open book even though the other book's row was the last one tapped.
    EXPECT_EQ(Details().Header().GetTitle(), L"Open Book");
    EXPECT_NE(Text(Details().SynopsisButton()).find(L"The book on screen."), std::wstring::npos);
    ASSERT_TRUE(Details().ShowsDeleteSection());

    // Deleting it there ends its reading and keeps the other book.
    AnswerNextBox(IDYES);
    TapWindow(Details().DeleteButton());
    display().PumpUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(BookFilePath(reading.ean)));
    EXPECT_TRUE(std::filesystem::exists(BookFilePath(other.ean)));
    EXPECT_EQ(AppState::GetInstance()->readingEan(), AppState::kNoBook);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

TEST_F(BookDetailsView, SideloadedBookShowsNoDeleteSection) {
    StartSignedIn();
    Book book = MakeBook("9790000000324", "My Own Book");
    // A sideloaded book counts as on the device, yet it offers no delete section even though its
    // file is present.
    book.sideloaded = true;
    AddBook(book);
    WriteBookFile("9790000000324");
    Refill();
    OpenDetails("9790000000324");
    EXPECT_EQ(Details().Header().GetState(), CBookHeader::STATE_ON_DEVICE);
    EXPECT_FALSE(Details().ShowsDeleteSection());
    EXPECT_FALSE(IsWindowVisible(Details().DeleteButton()));
}

}  // namespace
}  // namespace shelltest
