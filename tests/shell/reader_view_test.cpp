#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>

#include "controls/res_string.h"
#include "controls/scaling.h"
#include "host/document_host.h"
#include "host/quillet.h"
#include "host/reader_settings.h"
#include "host/render_error_notice.h"
#include "platform/registry/registry.h"
#include "platform/shellui/full_screen.h"
#include "platform/shellui/menu_bar.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/resource_ids.h"
#include "store/product_state.h"
#include "tests/shell/reader_journey.h"
#include "tests/support/layout_gate.h"

namespace shelltest {
namespace {

class ReaderView : public ReaderJourney {
protected:
    void SetUp() override {
        ReaderJourney::SetUp();
        Start();
        PlaceBook(WordsBook());
    }
    void TearDown() override {
        SnapshotOnFailure(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ReaderJourney::TearDown();
    }

    // Jumps with the slider, as a drag on it ends.
    void JumpToPage(int page) {
        Reader()->Toolbar().Slider().SetPos(page - 1);
        Reader()->GoToPage();
    }
    // Lets the slide run out on the clock.
    void FinishSlide() {
        for (int tick = 0; tick < 30 && Reader()->IsSliding(); ++tick) {
            display().Advance(CFrameAnimator::kTickMs);
        }
        ASSERT_FALSE(Reader()->IsSliding());
    }
    void Settings(int gesture, bool animate) {
        ReaderSettings::GetInstance()->SetPageTurnGesture(gesture);
        ReaderSettings::GetInstance()->SetAnimatePageTurn(animate);
    }
    // The screen shows the reader's page as the surface holds it, at a few points.
    void ExpectScreenShowsSurface() {
        emh::DibSurface& surface = Reader()->Surface();
        for (int y = 100; y < 800; y += 97) {
            for (int x = 7; x < 480; x += 53) {
                const unsigned char* p = surface.pixels() + y * surface.stride() + x * 3;
                ASSERT_EQ(display().PixelAt(x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
            }
        }
    }
};

TEST_F(ReaderView, ARowTapOpensTheBookWithItsWaitingTextThenThePageAndTheToolbar) {
    TapRow();
    // The switch and the view's start, without the load's answer: the waiting text shows.
    MSG msg;
    while (!(Reader() && Reader()->IsLoading()) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
    ASSERT_NE(Reader(), nullptr);
    EXPECT_EQ(Reader()->MessageText(), std::wstring(CResString(IDS_READER_LOADING)));
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
    EXPECT_EQ(Reader()->Toolbar().GetTitle(), L"Sea Stories");
    EXPECT_EQ(Reader()->Toolbar().GetAuthor(), L"by Jane Doe");
    EXPECT_GT(PageCount(), 5);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(Reader()->Toolbar().PageText(), L"page 1 of " + std::to_wstring(PageCount()));
    EXPECT_FALSE(Frame().IsFullScreen());
}

// The first page shows while the layout threads are held at the gate: no page text, a slider
// that takes no drag, and turns and link taps that act on the screen shown; the count arrives
// once they are let go, and the toolbar shows it at the place reached.
TEST_F(ReaderView, TheFirstPageShowsBeforeTheCountWhichArrivesBehindIt) {
    tqtest::LayoutGate gate;
    emh::Host::SetBackgroundLayoutObserver([&gate](int item) { gate.pass(item); });
    struct LetGo {
        tqtest::LayoutGate& gate;
        ~LetGo() {
            gate.open();
            emh::Host::SetBackgroundLayoutObserver(nullptr);
        }
    } letGo{gate};
    Settings(2, false);
    PlaceBook(WordsBook(true), "9780000000024");
    TapRow("9780000000024");
    ASSERT_TRUE(PumpUntil([this] {
        return Reader() && Reader()->IsDocumentOpen() && !Reader()->IsLoading() &&
               Reader()->Surface().bitmap() && IsWindowVisible(Reader()->Toolbar());
    }));
    gate.awaitArrival();
    display().PumpUntilIdle();
    EXPECT_FALSE(Reader()->Toolbar().PagesKnown());
    EXPECT_EQ(Reader()->Toolbar().PageText(), L"");
    EXPECT_EQ(PageCount(), 0);
    EXPECT_EQ(Page(), 0);
    const std::string first = Reader()->Wrapper().getBookmark();

    // The slider takes no drag.
    const RECT slider = Reader()->Toolbar().SliderRect();
    RECT bar;
    GetWindowRect(Reader()->Toolbar(), &bar);
    const int y = bar.top + (slider.top + slider.bottom) / 2;
    display().Drag(bar.left + slider.left + 5, y, bar.left + slider.right - 5, y);
    EXPECT_FALSE(Reader()->Toolbar().IsDragging());
    EXPECT_EQ(Reader()->Wrapper().getBookmark(), first);

    // A tap on the right turns to the next screen, on the left back to the first.
    display().Tap(400, 500);
    ASSERT_TRUE(Reader()->IsFullScreen());
    const std::string second = Reader()->Wrapper().getBookmark();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.rfind("OEBPS/c1.xhtml", 0), 0u) << second;
    ExpectScreenShowsSurface();
    display().Tap(80, 500);
    EXPECT_EQ(Reader()->Wrapper().getBookmark(), first);
    // The link on the first screen leads to the last chapter, which the threads held at the
    // gate have not laid out.
    display().Tap(120, 60);
    const std::string linked = Reader()->Wrapper().getBookmark();
    EXPECT_EQ(linked.rfind("OEBPS/c3.xhtml", 0), 0u) << linked;
    ExpectScreenShowsSurface();
    EXPECT_FALSE(Reader()->Toolbar().PagesKnown());

    gate.open();
    ASSERT_TRUE(PumpUntil([this] { return Reader()->Toolbar().PagesKnown(); }));
    EXPECT_GT(PageCount(), 10);
    EXPECT_GT(Page(), 10);
    EXPECT_EQ(Reader()->Wrapper().getBookmark(), linked);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetMax(), PageCount() - 1);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), Page() - 1);
    EXPECT_EQ(Reader()->Toolbar().PageText(),
              L"page " + std::to_wstring(Page()) + L" of " + std::to_wstring(PageCount()));
}

TEST_F(ReaderView, AMissingBookFileSaysSoAndNoBookSaysThat) {
    std::filesystem::remove(TQServer::GetInstance()->GetBooksFolder() + "/" + kEan + ".epub");
    TapRow();
    ASSERT_TRUE(PumpUntil([this] {
        return Reader() && Reader()->MessageText() == CResString(IDS_READER_OPEN_FAILED).Text();
    }));
    EXPECT_FALSE(Reader()->IsDocumentOpen());
    LeaveReader();
    TapRow(AppState::kNoBook);
    display().PumpUntilIdle();
    EXPECT_EQ(Reader()->MessageText(), std::wstring(CResString(IDS_READER_NO_BOOK)));
    EXPECT_FALSE(Reader()->IsLoading());
}

TEST_F(ReaderView, FiveSecondsWithoutInputGoFullScreenAndEachInputRestartsTheCount) {
    OpenBook();
    AwaitCountdown(0);
    display().Advance(CViewReader::kAutoHideMs - 1);
    EXPECT_FALSE(Reader()->IsFullScreen());
    display().Advance(1);
    ASSERT_TRUE(PumpUntil([this] { return Reader()->IsFullScreen(); }));
    EXPECT_TRUE(Frame().IsFullScreen());
    EXPECT_FALSE(IsWindowVisible(Reader()->Toolbar()));
    EXPECT_FALSE(IsWindowVisible(Reader()->MenuBar().GetBar()));

    // A tap (PageTurnGesture 0) leaves full screen and the countdown starts again; a key that
    // does nothing else still counts as input.
    int arms = Reader()->AutoHideArms();
    display().Tap(240, 500);
    EXPECT_FALSE(Reader()->IsFullScreen());
    EXPECT_TRUE(IsWindowVisible(Reader()->Toolbar()));
    AwaitCountdown(arms);
    display().Advance(3000);
    arms = Reader()->AutoHideArms();
    display().Key(VK_DOWN);
    AwaitCountdown(arms);
    display().Advance(CViewReader::kAutoHideMs - 1);
    EXPECT_FALSE(Reader()->IsFullScreen());
    display().Advance(1);
    ASSERT_TRUE(PumpUntil([this] { return Reader()->IsFullScreen(); }));
}

// A soft-key menu left open is being read: the bars stay with it, and the count that ran out
// meanwhile starts again once it is closed.
TEST_F(ReaderView, AnOpenMenuKeepsTheBarsUntilItCloses) {
    OpenBook();
    AwaitCountdown(0);
    int arms = Reader()->AutoHideArms();
    display().Key(VK_TSOFT2);  // "Menu"
    ASSERT_TRUE(platform::MenuBarHasOpenPopup(Reader()->MenuBar().GetBar()));
    AwaitCountdown(arms);
    arms = Reader()->AutoHideArms();
    display().Advance(CViewReader::kAutoHideMs);
    AwaitCountdown(arms);
    display().PumpUntilIdle();
    EXPECT_FALSE(Reader()->IsFullScreen());
    EXPECT_TRUE(IsWindowVisible(Reader()->MenuBar().GetBar()));
    EXPECT_TRUE(platform::MenuBarHasOpenPopup(Reader()->MenuBar().GetBar()));

    arms = Reader()->AutoHideArms();
    display().Key(VK_ESCAPE);  // closes the menu
    EXPECT_FALSE(platform::MenuBarHasOpenPopup(Reader()->MenuBar().GetBar()));
    EXPECT_FALSE(Reader()->IsFullScreen());
    AwaitCountdown(arms);
    display().Advance(CViewReader::kAutoHideMs);
    ASSERT_TRUE(PumpUntil([this] { return Reader()->IsFullScreen(); }));
}

TEST_F(ReaderView, WithoutTheActivityEventFullScreenComesAsSoonAsTheBookShows) {
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, L"System\\GWE", L"ActivityEvent");
    OpenBook();
    ASSERT_TRUE(PumpUntil([this] { return Reader()->IsFullScreen(); }));
}

// Each PageTurnGesture value with and without the slide: which input turns which way, and
// which only switches full screen.
TEST_F(ReaderView, TapsAndFlicksTurnPagesAsThePageTurnSettingSays) {
    struct Case {
        int gesture;
        const char* input;
        int delta;  // pages; 0: full screen switches instead
    };
    const Case cases[] = {
        {0, "flick left", 1}, {0, "flick right", -1}, {0, "flick up", 0},   {0, "tap right", 0},
        {1, "flick up", 1},   {1, "flick down", -1},  {1, "flick left", 0}, {1, "tap left", 0},
        {2, "tap right", 1},  {2, "tap left", -1},    {2, "flick left", 0}, {3, "tap bottom", 1},
        {3, "tap top", -1},   {3, "flick up", 0},
    };
    for (bool animate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "gesture " << c.gesture << ", " << c.input
                                            << (animate ? ", sliding" : ""));
            Settings(c.gesture, animate);
            OpenBook();
            JumpToPage(3);
            ASSERT_EQ(Page(), 3);
            const std::string input = c.input;
            if (input == "flick left") {
                FlickLeft();
            } else if (input == "flick right") {
                FlickRight();
            } else if (input == "flick up") {
                FlickUp();
            } else if (input == "flick down") {
                FlickDown();
            } else if (input == "tap right") {
                display().Tap(400, 500);
            } else if (input == "tap left") {
                display().Tap(80, 500);
            } else if (input == "tap top") {
                display().Tap(240, 250);
            } else {
                display().Tap(240, 700);
            }
            EXPECT_EQ(Reader()->IsSliding(), animate && c.delta != 0);
            FinishSlide();
            EXPECT_EQ(Page(), 3 + c.delta);
            EXPECT_TRUE(Reader()->IsFullScreen());
            EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), Page() - 1);
            ExpectScreenShowsSurface();
            LeaveReader();
        }
    }
}

TEST_F(ReaderView, TheSlideStepsAcceleratePerTickAndEndOnTheNewPage) {
    Settings(2, true);
    OpenBook();
    LeaveReader();
    // The Reader tab, second of four.
    display().Tap(480 * 3 / 8, ScaleY(30));
    display().PumpUntilIdle();
    ASSERT_TRUE(PumpUntil([this] { return Reader() && PageShows(); }));
    display().Tap(400, 500);
    // 480 pixels at 192 dpi: steps of 40, 60, 80, ... pixels.
    std::vector<int> widths = {Reader()->OldPageRect().width};
    while (Reader()->IsSliding()) {
        display().Advance(CFrameAnimator::kTickMs - 1);
        ASSERT_EQ(Reader()->OldPageRect().width, widths.back());  // not before its time
        display().Advance(1);
        widths.push_back(Reader()->OldPageRect().width);
    }
    EXPECT_EQ(widths, (std::vector<int>{440, 380, 300, 200, 80, -60}));
    EXPECT_EQ(Page(), 2);
    ExpectScreenShowsSurface();

    // Upwards: the heights on the 800-pixel screen. A second turn during the run is ignored.
    Settings(3, true);
    LeaveReader();
    OpenBook();
    display().Tap(240, 700);
    std::vector<int> heights = {Reader()->OldPageRect().height};
    display().Tap(240, 700);
    while (Reader()->IsSliding()) {
        display().Advance(CFrameAnimator::kTickMs);
        heights.push_back(Reader()->OldPageRect().height);
    }
    EXPECT_EQ(heights, (std::vector<int>{760, 700, 620, 520, 400, 260, 100, -80}));
    EXPECT_EQ(Page(), 3);  // reopened on page 2, where it was left
    ExpectScreenShowsSurface();

    // A resize during a run ends it; the page is laid out and shown again at once.
    display().Tap(240, 700);
    ASSERT_TRUE(Reader()->IsSliding());
    RECT view;
    GetClientRect(*Reader(), &view);
    MoveWindow(*Reader(), 0, 0, view.right, view.bottom - 1, TRUE);
    display().PumpUntilIdle();
    EXPECT_FALSE(Reader()->IsSliding());
    EXPECT_EQ(Page(), 4);
    MoveWindow(*Reader(), 0, 0, view.right, view.bottom, TRUE);
    display().PumpUntilIdle();
    ExpectScreenShowsSurface();
}

TEST_F(ReaderView, TheLastPageIsInert) {
    Settings(2, true);
    OpenBook();
    JumpToPage(PageCount());
    const int last = Page();
    ASSERT_EQ(last, PageCount());
    display().Tap(400, 500);
    EXPECT_FALSE(Reader()->IsSliding());
    EXPECT_EQ(Page(), last);
    display().Tap(80, 500);
    FinishSlide();
    EXPECT_EQ(Page(), last - 1);
}

TEST_F(ReaderView, TheSliderJumpsWhereItIsReleased) {
    OpenBook();
    const RECT slider = Reader()->Toolbar().SliderRect();
    RECT bar;
    GetWindowRect(Reader()->Toolbar(), &bar);
    const int y = bar.top + (slider.top + slider.bottom) / 2;
    display().Drag(bar.left + slider.left + 5, y, bar.left + (slider.left + slider.right) / 2, y);
    EXPECT_GT(Page(), 2);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), Page() - 1);
    EXPECT_FALSE(Reader()->IsFullScreen());
    EXPECT_EQ(Reader()->Toolbar().PageText(),
              L"page " + std::to_wstring(Page()) + L" of " + std::to_wstring(PageCount()));

    // A drag that began on the slider and ends on the full-screen button only jumps.
    const RECT full = Reader()->Toolbar().FullScreenRect();
    display().Drag(bar.left + slider.left + 5, y, bar.left + (full.left + full.right) / 2,
                   bar.top + (full.top + full.bottom) / 2);
    EXPECT_FALSE(Reader()->IsFullScreen());
    EXPECT_EQ(Page(), PageCount());
}

TEST_F(ReaderView, ALinkIsFollowedByATapInFullScreenOnly) {
    PlaceBook(WordsBook(true), "9780000000024");
    OpenBook("9780000000024");
    // Outside full screen the tap only switches full screen on (PageTurnGesture 0).
    display().Tap(120, 300);
    ASSERT_TRUE(Reader()->IsFullScreen());
    EXPECT_EQ(Page(), 1);
    display().Tap(120, 60);
    EXPECT_GT(Page(), 10);
    EXPECT_TRUE(Reader()->IsFullScreen());
    EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), Page() - 1);
}

TEST_F(ReaderView, TheToolbarButtonsSwitchFullScreenAndOpenTheDetails) {
    OpenBook();
    const RECT full = Reader()->Toolbar().FullScreenRect();
    RECT bar;
    GetWindowRect(Reader()->Toolbar(), &bar);
    display().Tap(bar.left + (full.left + full.right) / 2, bar.top + (full.top + full.bottom) / 2);
    EXPECT_TRUE(Reader()->IsFullScreen());
    // The corner under the hidden button is no page turn.
    Settings(2, false);
    display().Tap(470, 10);
    EXPECT_EQ(Page(), 1);
    display().Key(VK_ESCAPE);
    SetForegroundWindow(Frame());
    display().PumpUntilIdle();
    const RECT details = Reader()->Toolbar().DetailsRect();
    GetWindowRect(Reader()->Toolbar(), &bar);
    display().Tap(bar.left + (details.left + details.right) / 2,
                  bar.top + (details.top + details.bottom) / 2);
    EXPECT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    EXPECT_EQ(Frame().GetBackStack(), std::vector<int>{VIEW_READER});
}

TEST_F(ReaderView, BackLeavesFullScreenAndSendsTheProgramToTheBackground) {
    OpenBook();
    for (bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "in full screen" : "with the bars");
        SetForegroundWindow(Frame());
        display().PumpUntilIdle();
        if (fullScreen) {
            ASSERT_TRUE(Reader()->SetFullScreen(true, false));
        }
        display().Key(VK_LEFT);  // arrow keys do nothing
        EXPECT_EQ(Page(), 1);
        EXPECT_EQ(Reader()->IsFullScreen(), fullScreen);
        display().Key(VK_ESCAPE);
        EXPECT_FALSE(Reader()->IsFullScreen());
        EXPECT_FALSE(Frame().IsFullScreen());
        EXPECT_TRUE(IsWindowVisible(Reader()->MenuBar().GetBar()));
        EXPECT_EQ(GetForegroundWindow(), GetDesktopWindow());
        EXPECT_FALSE(display().QuitReceived());
        EXPECT_EQ(Frame().GetViewId(), VIEW_READER);
    }
}

// Opened from its tab, whose bar it hides, the reader has the keys: Back leaves full screen.
TEST_F(ReaderView, OpenedFromItsTabTheReaderHearsTheBackKey) {
    Settings(2, false);
    OpenBook();
    LeaveReader();
    RECT tabs;
    GetWindowRect(Frame().TabBar(), &tabs);
    display().Tap(tabs.left + (tabs.right - tabs.left) * 3 / 8, (tabs.top + tabs.bottom) / 2);
    ASSERT_EQ(Frame().GetViewId(), VIEW_READER);
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
    EXPECT_FALSE(IsWindowVisible(Frame().TabBar()));
    EXPECT_TRUE(IsChild(Reader()->m_hWnd, GetFocus()) || GetFocus() == Reader()->m_hWnd);
    display().Tap(400, 500);  // the next page, in full screen
    ASSERT_TRUE(Reader()->IsFullScreen());
    display().Key(VK_ESCAPE);
    EXPECT_FALSE(Reader()->IsFullScreen());
    EXPECT_EQ(GetForegroundWindow(), GetDesktopWindow());
}

TEST_F(ReaderView, LeavingSavesThePositionReachedAndReopeningRestoresIt) {
    // A visit that moves nowhere stores nothing and journals nothing.
    OpenBook();
    LeaveReader();
    EXPECT_EQ(StoredPosition(), "");
    EXPECT_EQ(JournalRows(), 0);

    Settings(2, false);
    OpenBook();
    for (int i = 0; i < 3; ++i) {
        display().Tap(400, 500);
    }
    ASSERT_EQ(Page(), 4);
    const std::string position = Reader()->Wrapper().getBookmark();
    LeaveReader();
    EXPECT_EQ(StoredPosition(), position);
    EXPECT_EQ(JournalRows(), 1);
    OpenBook();
    EXPECT_EQ(Page(), 4);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), 3);
    // Reopened and left where it was: nothing new to store.
    LeaveReader();
    EXPECT_EQ(JournalRows(), 1);
}

TEST_F(ReaderView, ASyncWhileReadingKeepsThePageUnlessItBroughtAnotherPosition) {
    Settings(2, false);
    OpenBook();
    display().Tap(400, 500);
    display().Tap(400, 500);
    ASSERT_EQ(Page(), 3);
    const auto syncEnds = [this] {
        SendMessage(Frame(), WM_SHOW_STATUS, BUSY_SYNCING, 0);
        SendMessage(Frame(), WM_SYNC_STATUS, 2, RC_OK);
    };
    syncEnds();
    EXPECT_FALSE(Reader()->IsLoading());
    EXPECT_EQ(Page(), 3);
    EXPECT_EQ(StoredPosition(), Reader()->Wrapper().getBookmark());

    // Another device read on: the synchronisation stored page 7's position.
    JumpToPage(7);
    const std::string elsewhere = Reader()->Wrapper().getBookmark();
    JumpToPage(3);
    auto state = ProductState::findByProductEan(kEan);
    state->setReadingPosition(elsewhere);
    ASSERT_EQ(state->saveLocalChange(false), RC_OK);
    syncEnds();
    EXPECT_TRUE(Reader()->IsLoading() || Page() == 7);
    // A resize during the reload waits for the book.
    RECT view;
    GetClientRect(*Reader(), &view);
    MoveWindow(*Reader(), 0, 0, view.right, view.bottom - 1, TRUE);
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
    EXPECT_EQ(Page(), 7);
}

TEST_F(ReaderView, TheReadingSettingsChangeThePageAndKeepThePlace) {
    OpenBook();
    JumpToPage(12);
    const double place = static_cast<double>(Page()) / PageCount();
    const int pages = PageCount();
    LeaveReader();

    ReaderSettings::GetInstance()->SetFontSize(5);
    OpenBook();
    EXPECT_GT(PageCount(), pages);
    EXPECT_NEAR(static_cast<double>(Page()) / PageCount(), place, 0.03);
    const int bigger = PageCount();
    LeaveReader();

    ReaderSettings::GetInstance()->SetLineSpacing(3);
    ReaderSettings::GetInstance()->SetMargins(5);
    OpenBook();
    EXPECT_TRUE(
        std::filesystem::exists(TQServer::GetInstance()->GetBooksFolder() + "/userStyle.css"));
    EXPECT_GT(PageCount(), bigger);
    EXPECT_NEAR(static_cast<double>(Page()) / PageCount(), place, 0.03);
}

TEST_F(ReaderView, ARotationLaysThePageOutAgainAndTheSliderFollows) {
    OpenBook();
    JumpToPage(5);
    const int pages = PageCount();
    platform::RotateScreen();
    display().PumpUntilIdle();
    EXPECT_EQ(Reader()->Surface().width(), 800);
    // The new count comes once the book is laid out again behind the page.
    ASSERT_TRUE(PumpUntil([this] { return Reader()->Toolbar().PagesKnown(); }));
    EXPECT_NE(PageCount(), pages);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetMax(), PageCount() - 1);
    EXPECT_EQ(Reader()->Toolbar().Slider().GetPos(), Page() - 1);
    platform::RotateScreen();
    display().PumpUntilIdle();
    ASSERT_TRUE(PumpUntil([this] { return Reader()->Toolbar().PagesKnown(); }));
    EXPECT_EQ(PageCount(), pages);
}

TEST_F(ReaderView, ARenderErrorShowsItsBoxAndRestartsTheProgram) {
    OpenBook();
    ASSERT_TRUE(emh::PostRenderErrorNotice(*Reader()));
    display().PumpUntilIdle();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text,
              L"There is has been a fatal error displaying this document. On selecting OK the "
              L"application will close and restart.");
    EXPECT_TRUE(display().QuitReceived());
    EXPECT_TRUE(ShutDownProgram());
}

// What a killed process leaves on disk: the position of a page that stayed on screen, in one
// journal entry however often it moved.
TEST_F(ReaderView, AKilledProcessFindsThePlaceOfThePageThatStayedOnScreen) {
    Settings(2, false);
    OpenBook();
    for (int i = 0; i < 3; ++i) {
        display().Tap(400, 500);
    }
    display().Advance(CViewReader::kPositionDwellMs - 1);
    EXPECT_EQ(StoredPosition(), "");
    display().Advance(1);
    EXPECT_EQ(StoredPosition(), Reader()->Wrapper().getBookmark());
    display().Tap(400, 500);
    display().Tap(400, 500);
    display().Advance(CViewReader::kPositionDwellMs);
    const std::string position = Reader()->Wrapper().getBookmark();
    EXPECT_EQ(JournalRows(), 1);

    // Read from the file as the next process would.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2("TQ.db3", &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "select reading_position from tq_client_product_states "
                                 "where product_ean = ?",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, kEan, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(stored, position);

    emh::Quillet book;
    ASSERT_TRUE(
        book.openFile((TQServer::GetInstance()->GetBooksFolder() + "/" + kEan + ".epub").c_str()));
    book.setViewport(480, 800);
    book.setFontSizeIndex(ReaderSettings::GetInstance()->GetFontSize());
    book.goToBookmark(stored.c_str());
    EXPECT_NEAR(book.getCurrentPage(), Page(), 1);
}

}  // namespace
}  // namespace shelltest
