/*
 * Tests the library view end to end on a signed-in or signed-out program. They cover the
 * placeholder row, the welcome and sign-in dialogs and the three sort orders. They also check
 * which products become rows, cover loading, selection, and downloads with their busy status and
 * message boxes. Faults are set on the shared service with SharedStandin().Command before the
 * action they should affect, and the tests wait with PumpUntil or AwaitIdle before checking. One
 * test holds the session server's worker inside a replaced update check to fix the order in which
 * queued requests run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/res_string.h"
#include "controls/scaling.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/shellui/list_view.h"
#include "platform/shellui/menu_bar.h"
#include "platform/win/win.h"
#include "server/image_downloader.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "server/update_check.h"
#include "shell/app_state.h"
#include "shell/busy_status.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"
#include "shell/sign_in_dlg.h"
#include "tests/server/standin_services.h"
#include "tests/shell/library_journey.h"

namespace shelltest {
namespace {

// The demo library of the stand-in.
constexpr const char* kHarbour = "9781000000011";  // The Quiet Harbour, Ada Lindqvist

// An update check that holds the session server's worker until the test lets it go (always,
// before the test ends), so that requests queued meanwhile run in the worker's own order.
platform::Event g_checkEntered;
platform::Event g_checkRelease;

// Sets g_checkEntered so the test knows the worker is inside the check, then blocks the worker
// until g_checkRelease is set. Both events are created manual-reset, so a release stays in force
// for any later check.
int HeldUpdateCheck(std::wstring&, const platform::Event&) {
    g_checkEntered.Set();
    g_checkRelease.Wait(INFINITE);
    return 0;
}

class LibraryView : public LibraryJourney {
protected:
    void TearDown() override {
        // Runs before LibraryJourney::TearDown and is named after the current test.
        SnapshotOnFailure(::testing::UnitTest::GetInstance()->current_test_info()->name());
        LibraryJourney::TearDown();
    }

    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> titles;
        for (const auto& item : Library().Items()) {
            titles.push_back(item->title);
        }
        return titles;
    }

    void TapSegment(int segment) {
        CSegmentSelector& selector = Library().SortSelector();
        const RECT rect = selector.GetSegmentRect(segment);
        // The segment's middle, converted from selector client coordinates to screen coordinates
        // for the display tap.
        POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(selector, &at);
        display().Tap(at.x, at.y);
        // The selector reports a new segment after a short pause.
        display().Advance(1000);
        display().PumpUntilIdle();
    }

    bool SyncKeyEnabled() {
        TBBUTTONINFO info{};
        info.cbSize = sizeof(info);
        // TBIF_BYINDEX makes the wParam 0 an index, so this reads the state of the menu bar's
        // first button; cbSize must be set for the query.
        info.dwMask = TBIF_BYINDEX | TBIF_STATE;
        SendMessage(Library().MenuBar().GetBar(), TB_GETBUTTONINFO, 0,
                    reinterpret_cast<LPARAM>(&info));
        return (info.fsState & TBSTATE_ENABLED) != 0;
    }

    void TapSyncKey() {
        RECT bar;
        GetWindowRect(Library().MenuBar().GetBar(), &bar);
        // GetWindowRect already gives screen coordinates; the tap lands a quarter of the way
        // across the bar, halfway down.
        display().Tap(bar.left + (bar.right - bar.left) / 4, (bar.top + bar.bottom) / 2);
        display().PumpUntilIdle();
    }

    int SelectedRow() {
        // Searching from -1 returns the first selected row, or -1 when no row is selected.
        return static_cast<int>(SendMessage(Library().GetListWindow(), LVM_GETNEXTITEM,
                                            static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
};

TEST_F(LibraryView, SignedOutTheListEndsWithThePlaceholderRow) {
    StartProgram();
    PassSplash();
    ASSERT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    ASSERT_EQ(Library().Items().size(), 1u);
    EXPECT_EQ(Library().Items()[0]->rowKind, ROW_PLACEHOLDER);
    EXPECT_EQ(Library().Items()[0]->url, std::wstring(CResString(IDS_NO_ACCOUNT_ITEM)));
    EXPECT_FALSE(IsWindowVisible(Library().SortSelector()));
    EXPECT_FALSE(SyncKeyEnabled());
    // No OnNextDialog handler is queued in this test, and exactly one welcome is expected to have
    // been cancelled.
    EXPECT_EQ(WelcomesCancelled(), 1);

    // With one book the placeholder makes two rows, and the selector shows.
    AddBook(MakeBook("9790000000409", "Only Book"));
    Refill();
    ASSERT_EQ(Library().Items().size(), 2u);
    EXPECT_EQ(Library().Items()[1]->rowKind, ROW_PLACEHOLDER);
    EXPECT_TRUE(IsWindowVisible(Library().SortSelector()));
}

TEST_F(LibraryView, FirstStartWelcomesThenSignsInAndFillsTheListWithCovers) {
    // Handlers run in queue order, one per dialog. This one answers the welcome shown at start by
    // choosing to create an account, which only opens a URL.
    OnNextDialog(
        [this](HWND dialog) { TapWindow(GetDlgItem(dialog, IDC_WELCOME_CREATE_ACCOUNT)); });
    StartProgram();
    PassSplash();
    display().PumpUntilIdle();
    EXPECT_EQ(DialogsShown(), 1);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(platform::Utf8ToWide(Opened()[0]), std::wstring(CResString(IDS_URL_CREATE_ACCOUNT)));
    ASSERT_EQ(Library().Items().size(), 1u);
    EXPECT_EQ(Library().Items()[0]->rowKind, ROW_PLACEHOLDER);

    // The placeholder row brings the welcome back; this time the user signs in.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /sync/001/Default.aspx delay=1 times=1"));
    OnNextDialog([this](HWND dialog) { TapWindow(GetDlgItem(dialog, IDC_WELCOME_SIGN_IN)); });
    OnNextDialog([this](HWND dialog) {
        TypeIntoDialogEdit(dialog, CSignInDlg::kEmailEditId, CSignInDlg::kEmailLinkId,
                           L"demo@example.com");
        TypeIntoDialogEdit(dialog, CSignInDlg::kPasswordEditId, CSignInDlg::kPasswordLinkId,
                           L"quillet");
        display().Key(VK_TSOFT1);  // "Sign in"
    });
    // Tapping the placeholder at x 240 brings the welcome back. The two queued handlers then
    // choose sign-in and fill the sign-in dialog, which makes three dialogs in all.
    TapRow(0, 240);
    EXPECT_EQ(DialogsShown(), 3);
    // The placeholder goes with the sign-in, before the synchronisation has said anything.
    for (const auto& item : Library().Items()) {
        EXPECT_NE(item->rowKind, ROW_PLACEHOLDER);
    }
    std::wstring email;
    std::wstring password;
    ASSERT_TRUE(LoadLoginCredentials(email, password));
    EXPECT_EQ(email, L"demo@example.com");

    ASSERT_TRUE(PumpUntil([this] { return Frame().GetStatus() == BUSY_SYNCING; }));
    EXPECT_EQ(Frame().BusyOverlay().GetText(), std::wstring(CResString(IDS_STATUS_SYNCING)));
    ASSERT_TRUE(AwaitIdle());
    ASSERT_EQ(Library().Items().size(), 4u);
    EXPECT_TRUE(SyncKeyEnabled());
    EXPECT_TRUE(PumpUntil([this] {
        for (const auto& item : Library().Items()) {
            if (!item->loaded) {
                return false;
            }
        }
        return true;
    })) << "the covers did not arrive";
    EXPECT_EQ(WelcomesCancelled(), 0);
}

TEST_F(LibraryView, ThreeSortsRebuildTheRowsInTheirOrder) {
    StartSignedIn();
    EXPECT_TRUE(IsWindowVisible(Library().SortSelector()));
    EXPECT_EQ(Library().SortSelector().GetSelectedIndex(), 0);

    // Segment 1 orders by contributor and segment 2 by title; each tap rebuilds the rows without a
    // Refill.
    TapSegment(1);
    EXPECT_EQ(AppState::GetInstance()->sortOrder, SORT_CONTRIBUTOR_ASC);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"Seven Letters Home", L"Notes on Small Things",
                                                   L"The Quiet Harbour", L"A Garden in Winter"}));

    TapSegment(2);
    EXPECT_EQ(AppState::GetInstance()->sortOrder, SORT_TITLE_ASC);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"A Garden in Winter", L"Notes on Small Things",
                                                   L"Seven Letters Home", L"The Quiet Harbour"}));

    // The newest product row comes first.
    AddBook(MakeBook("9790000000101", "Zebra Crossing"));
    TapSegment(0);
    EXPECT_EQ(AppState::GetInstance()->sortOrder, SORT_CREATED_DESC);
    ASSERT_EQ(Library().Items().size(), 5u);
    EXPECT_EQ(Library().Items()[0]->title, L"Zebra Crossing");

    // The order outlives the view.
    TapSegment(2);
    // The sort order is kept in AppState, so leaving and re-entering the library view restores
    // segment 2 and the title order.
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_SETTINGS, 0);
    display().PumpUntilIdle();
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_LIBRARY, 0);
    display().PumpUntilIdle();
    EXPECT_EQ(Library().SortSelector().GetSelectedIndex(), 2);
    EXPECT_EQ(Titles().front(), L"A Garden in Winter");
}

TEST_F(LibraryView, RowsLeaveOutSubscriptionsEmptyFilesAndTheReservedBook) {
    StartSignedIn();
    PeriodicalProductDX subscription("9770000000011", "", true, {"Weekly"}, {}, "", "", nullptr,
                                     nullptr);
    PeriodicalProductD8 issue("9770000000028", "9770000000011", false, {"Weekly, May"}, {}, "", "",
                              nullptr, nullptr);
    StandardProduct empty("9790000000200", {"No File"}, {}, "", "", nullptr, nullptr);
    StandardProduct reserved("9780877797753", {"Reserved"}, {}, "", "", nullptr, nullptr);
    // The product without a file size (`empty`) is kept out of this loop.
    for (Product* product : std::initializer_list<Product*>{&subscription, &issue, &reserved}) {
        product->setFileSize(100);
    }
    for (Product* product :
         std::initializer_list<Product*>{&subscription, &issue, &empty, &reserved}) {
        auto item = std::make_unique<LockerItem>();
        item->setEan(product->ean());
        product->setLockerItem(std::move(item));
        ASSERT_NE(product->insert(), 0);
        ProductState state;
        state.setProductEan(product->ean());
        state.setLockerStatus(1);
        ASSERT_NE(state.insert(), 0);
    }
    // Five rows means that only one of the four inserted products, the issue, becomes a row; the
    // subscription, the empty product and the reserved one do not.
    Refill();
    ASSERT_EQ(Library().Items().size(), 5u);
    const int row = RowOf("9770000000028");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Library().Items()[row]->rowKind, ROW_PERIODICAL_D8);
    // The row's kind label is the resource string for the periodical type.
    EXPECT_EQ(Library().Items()[row]->kindLabel,
              std::wstring(CResString(TQServer::GetProductTypeStringId(PRODUCT_PERIODICAL_D8))));
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->authorLine, L"by Ada Lindqvist");
}

TEST_F(LibraryView, SampleRowCarriesTheBadgeAndItsStatesEanAlsoWhileQueued) {
    StartSignedIn();
    Book sample = MakeBook("9790000000017", "A Sample");
    sample.sample = true;
    // The product is stored under the sampled ean, while the row is found by the sample's own ean.
    sample.sampledEan = "9790000000024";
    AddBook(sample);
    Refill();
    const int row = RowOf("9790000000017");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Library().Items()[row]->badgeImageId, IDB_SAMPLE_BADGE);
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->badgeImageId, 0u);

    // While a synchronisation holds the worker, the sample's download waits in the queue;
    // a refill meanwhile still shows it downloading.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /sync/001/Default.aspx delay=2 times=1"));
    TapSyncKey();
    ASSERT_TRUE(PumpUntil([] { return TQServer::GetInstance()->IsSyncing(); }));
    TapDownloadButton(RowOf("9790000000017"));
    EXPECT_EQ(Library().Items()[RowOf("9790000000017")]->downloadState, DOWNLOAD_PENDING);
    // A refill rebuilds the rows from the store, so the pending state must come from the queued
    // request.
    Refill();
    EXPECT_EQ(Library().Items()[RowOf("9790000000017")]->downloadState, DOWNLOAD_PENDING);

    // The stand-in has no such book: the download fails and the row is missing again.
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(Library().Items()[RowOf("9790000000017")]->downloadState, DOWNLOAD_MISSING);
}

TEST_F(LibraryView, PlaceholderCoverIsReplacedWhenThePictureArrives) {
    // Delaying cover requests lets the test read the pixel before the picture arrives.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /covers/ delay=1"));
    StartSignedIn();
    const int row = RowOf(kHarbour);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(Library().Items()[row]->loaded);
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    SendMessage(Library().GetListWindow(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                reinterpret_cast<LPARAM>(&rect));
    // A point ScaleX(40) from the list's left, at the row's middle; its colour is expected to
    // change when the picture is drawn.
    POINT middle{ScaleX(40), (rect.top + rect.bottom) / 2};
    ClientToScreen(Library().GetListWindow(), &middle);
    const COLORREF before = display().PixelAt(middle.x, middle.y);

    ASSERT_TRUE(PumpUntil([&] { return Library().Items()[row]->loaded; }));
    EXPECT_NE(display().PixelAt(middle.x, middle.y), before);
}

TEST_F(LibraryView, SelectionIsKeptAcrossARefillAndTheSyncKeyGreysWhileSyncing) {
    StartSignedIn();
    EXPECT_TRUE(SyncKeyEnabled());
    // A tap on the text of a book that is not on the phone opens nothing but selects it.
    TapRowText(2);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    EXPECT_EQ(AppState::GetInstance()->selectedIndex, 2);
    EXPECT_EQ(SelectedRow(), 2);

    // The delayed sync response keeps the key greyed long enough to be seen.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /sync/001/Default.aspx delay=1 times=1"));
    TapSyncKey();
    ASSERT_TRUE(PumpUntil([this] { return Frame().GetStatus() == BUSY_SYNCING; }));
    EXPECT_FALSE(SyncKeyEnabled());
    ASSERT_TRUE(AwaitIdle());
    EXPECT_TRUE(SyncKeyEnabled());
    EXPECT_EQ(SelectedRow(), 2);

    // A selection beyond the rows selects nothing.
    AppState::GetInstance()->selectedIndex = 40;
    Refill();
    EXPECT_EQ(SelectedRow(), -1);
}

TEST_F(LibraryView, DownloadFromTheListShowsItsProgressThenThePresentBook) {
    StartSignedIn();
    // Gives the service a book to deliver for the Harbour ean, a tiny zip holding only a mimetype
    // entry. The delivery delay keeps BUSY_DOWNLOADING visible.
    tqtest::AddLibraryBook("3001", kHarbour, tqtest::TinyZip("mimetype", "application/epub+zip"));
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /EDS/EDSDeliverItem.aspx delay=1 times=1"));
    TapDownloadButton(RowOf(kHarbour));
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->downloadState, DOWNLOAD_PENDING);
    ASSERT_TRUE(PumpUntil([this] { return Frame().GetStatus() == BUSY_DOWNLOADING; }));
    EXPECT_EQ(Frame().BusyOverlay().GetText(),
              platform::FormatWide(CResString(IDS_STATUS_DOWNLOADING_TITLE), L"The Quiet Harbour"));
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->downloadState, DOWNLOAD_PRESENT);
    EXPECT_TRUE(std::filesystem::exists(BookFilePath(kHarbour)));
    // Any message box shown during the download fails the test with its text.
    for (const ShownBox& box : Boxes()) {
        ADD_FAILURE() << "a box: " << platform::WideToUtf8(box.text);
    }

    // A present book's text opens it in the reader.
    TapRowText(RowOf(kHarbour));
    EXPECT_EQ(AppState::GetInstance()->readingEan(), kHarbour);
    EXPECT_EQ(Frame().GetViewId(), VIEW_READER);
}

TEST_F(LibraryView, TheDownloadBandEndsWithTheDownloadsAlthoughACoverJobAndASyncWereQueued) {
    StartSignedIn();
    tqtest::AddLibraryBook("3001", kHarbour, tqtest::TinyZip("mimetype", "application/epub+zip"));
    // Waiting here first means no start-up work is still queued when the worker is held.
    ASSERT_TRUE(AwaitIdle());
    g_checkEntered = platform::Event::Create(platform::Event::Mode::ManualReset);
    g_checkRelease = platform::Event::Create(platform::Event::Mode::ManualReset);
    TQServer* server = TQServer::GetInstance();
    TQServer::SetUpdateChecker(&HeldUpdateCheck);
    // The destructor releases the worker and restores the real checker, so an early ASSERT return
    // cannot leave the worker blocked.
    struct Restore {
        ~Restore() {
            g_checkRelease.Set();
            TQServer::SetUpdateChecker(&CheckForUpdate);
        }
    } restore;
    ASSERT_TRUE(server->QueueUpdateCheck(g_hMainFrame));
    // The next three requests are queued only once the worker is inside the held check, so none of
    // them can start first.
    ASSERT_EQ(g_checkEntered.Wait(INFINITE), WAIT_OBJECT_0);

    // Behind the held worker: the sync key, then a download (taken first, as the newest), and
    // a cover job (taken last). The download ends while the other two still wait.
    TapSyncKey();
    TapDownloadButton(RowOf(kHarbour));
    ImageDownloader covers(server);
    server->QueueJob(&covers);
    g_checkRelease.Set();
    // The wait needs the book file present, no sync queued and the worker idle, all at once.
    ASSERT_TRUE(PumpUntil([&] {
        return std::filesystem::exists(BookFilePath(kHarbour)) && !server->IsSyncQueued() &&
               server->IsIdle();
    }));
    display().PumpUntilIdle();
    // WM_QUERY_BUSY asks the frame itself, so a busy state left behind by the queued sync or cover
    // job would show here.
    EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_NONE);
    // The overlay either was never created or is hidden.
    EXPECT_FALSE(Frame().BusyOverlay().m_hWnd && IsWindowVisible(Frame().BusyOverlay()));
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->downloadState, DOWNLOAD_PRESENT);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LibraryView, ASyncEndingDuringADownloadRefillsTheListOnlyOnceTheDownloadEnds) {
    StartSignedIn();
    AddBook(MakeBook("9790000000362", "Brought By The Sync"));
    TQServer* server = TQServer::GetInstance();
    // A download record for the Harbour book; its id goes with each download status message.
    const int record = server->AddDownloadRecord(kHarbour);
    // Each message is delivered by pumping before the next one is posted, which fixes their order.
    auto post = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
        PostMessage(Frame(), msg, wParam, lParam);
        display().PumpUntilIdle();
    };
    // The sync status messages bracket the download's start, and the sync's end is expected to
    // leave the download status up.
    post(WM_SYNC_STATUS, 1, 0);
    post(WM_DOWNLOAD_STATUS, 1, record);
    post(WM_SYNC_STATUS, 2, RC_OK);
    EXPECT_EQ(Frame().GetStatus(), BUSY_DOWNLOADING);
    // The added book shows only after a refill, so its absence shows the list has not been rebuilt
    // yet.
    EXPECT_EQ(RowOf("9790000000362"), -1) << "the list changed under the download";
    post(WM_DOWNLOAD_STATUS, DownloadStatusParam(0, RC_OK), record);
    EXPECT_EQ(Frame().GetStatus(), BUSY_NONE);
    EXPECT_GE(RowOf("9790000000362"), 0) << "the sync's books never came";
}

TEST_F(LibraryView, TheSyncKeyTellsALostConnectionARefusedSignInAndAFailingServiceApart) {
    StartSignedIn();
    struct Case {
        const char* fault;  // a stand-in command
        UINT text;
    };
    // Each fault is set before its sync tap and cleared with "clear" before AwaitIdle, so it
    // affects that one tap only.
    const Case cases[] = {
        {"fault /services/service.aspx drop=1", IDS_NO_CONNECTION},
        {"sync-fault alert401 times=1", IDS_SYNC_SIGN_IN_REFUSED},
        {"fault /services/service.aspx status=500", IDS_SYNC_SERVICE_FAILED},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tqtest::SharedStandin().Command(c.fault)) << c.fault;
        const size_t before = Boxes().size();
        TapSyncKey();
        ASSERT_TRUE(PumpUntil([&] { return Boxes().size() > before; })) << c.fault;
        ASSERT_TRUE(tqtest::SharedStandin().Command("clear"));
        EXPECT_EQ(Boxes().back().text, std::wstring(CResString(c.text))) << c.fault;
        ASSERT_TRUE(AwaitIdle()) << c.fault;
    }
    // One box per case: no fault may show a second box.
    EXPECT_EQ(Boxes().size(), std::size(cases));
}

TEST_F(LibraryView, FailedDownloadShowsTheServicesText) {
    StartSignedIn();
    // The service refuses this delivery, and its own text is shown as is rather than a resource
    // string.
    AddBook(MakeBook("9790000000031", "Not On The Shelf", "9999"));
    Refill();
    TapDownloadButton(RowOf("9790000000031"));
    ASSERT_TRUE(AwaitIdle());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"The item is not in your library.");
    EXPECT_EQ(Library().Items()[RowOf("9790000000031")]->downloadState, DOWNLOAD_MISSING);
}

TEST_F(LibraryView, DownloadWithoutConnectionShowsItsText) {
    StartSignedIn();
    // A zero connection count makes the download fail at once: the box shows without waiting, and
    // nothing is queued.
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Desktop", L"Count", 0);
    TapDownloadButton(RowOf(kHarbour));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, std::wstring(CResString(IDS_NO_CONNECTION)));
    EXPECT_EQ(Library().Items()[RowOf(kHarbour)]->downloadState, DOWNLOAD_MISSING);
    EXPECT_FALSE(TQServer::GetInstance()->IsDownloadingOrQueued(kHarbour));
}

TEST_F(LibraryView, ChevronShowsTheDetailsOfTheRow) {
    StartSignedIn();
    TapChevron(RowOf(kHarbour));
    EXPECT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    EXPECT_EQ(AppState::GetInstance()->selectedEan, kHarbour);
}

}  // namespace
}  // namespace shelltest
