// Pictures of every view and dialog of the program, taken on the headless screen along the road
// a new user travels against the services' stand-in: splash, welcome, sign-in, the library in
// each sort, the book's details and synopsis, the settings with each picker and About, the
// reader with and without its toolbar, in full screen, half way through a slide, and turned to
// landscape. scripts/screenshots.sh runs it into docs/screenshots/ (TQ_SCREENSHOTS_DIR); as a
// test it draws them into its own folder, so a screen that can no longer be reached fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/reader_settings.h"
#include "platform/base/text.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/win.h"
#include "server/image_cache_settings.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_animator.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/resource_ids.h"
#include "shell/sign_in_dlg.h"
#include "shell/view_ids.h"
#include "store/product.h"
#include "tests/engine/epub_builder.h"
#include "tests/server/standin_services.h"
#include "tests/shell/reader_journey.h"

namespace shelltest {
namespace {

// The demo library's newest book, as the stand-in's sync lists it.
constexpr const char* kHarbourEan = "9781000000011";
constexpr const char* kHarbourDeliveryId = "3001";

// The demo book's pages: a few chapters of plain prose, so that the reader's pictures look like
// reading.
std::string HarbourBook() {
    const std::string sentences[] = {
        "The boats came in before the light went, one after another, low in the water. ",
        "On the quay the gulls waited in rows, and nobody spoke of the weather. ",
        "Marit counted the lines as her father had taught her, twice over, and then once more. ",
        "Beyond the breakwater the sea was the colour of slate and kept its own counsel. ",
        "In the harbour office a lamp was lit, and the ledger lay open at the week's page. ",
    };
    std::vector<enginetest::Chapter> chapters;
    for (int number = 1; number <= 3; ++number) {
        std::string body = "<h1>Chapter " + std::to_string(number) + "</h1>";
        for (int paragraph = 0; paragraph < 24; ++paragraph) {
            body += "<p>";
            for (int s = 0; s < 4; ++s) {
                body += sentences[(paragraph + s * number) % 5];
            }
            body += "</p>";
        }
        chapters.push_back({"OEBPS/c" + std::to_string(number) + ".xhtml", body});
    }
    return enginetest::BuildBook(chapters);
}

std::string GetImageCacheRootUtf8() {
    return platform::WideToUtf8(GetImageCacheRoot());
}

class Screenshots : public ReaderJourney {
protected:
    void SetUp() override {
        ReaderJourney::SetUp();
        const char* folder = std::getenv("TQ_SCREENSHOTS_DIR");
        folder_ = folder && *folder ? folder : ::testing::TempDir() + "screenshots";
        std::filesystem::create_directories(folder_);
        tqtest::AddLibraryBook(kHarbourDeliveryId, kHarbourEan, HarbourBook());
    }

    void Shot(const std::string& name) {
        display().PumpUntilIdle();
        ASSERT_TRUE(display().Snapshot(folder_ + "/" + name + ".png")) << name;
    }
    // Pictures a dialog that a tap opens, then closes it with Back.
    void ShotDialog(const std::string& name, HWND opener) {
        OnNextDialog([this, name](HWND dialog) {
            Shot(name);
            EndDialog(dialog, IDCANCEL);
        });
        TapWindow(opener);
        display().PumpUntilIdle();
    }
    void SwitchTo(int view) {
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, static_cast<WPARAM>(view), 0);
        display().PumpUntilIdle();
        ASSERT_EQ(Frame().GetViewId(), view);
    }
    HWND Item(int id) { return FindWindowByClass(L"TQImageButton", id); }

    std::string folder_;
};

TEST_F(Screenshots, EveryViewAndDialog) {
    StartProgram();
    Shot("splash");

    // The welcome over the library, then the sign-in dialog with its fields filled.
    OnNextDialog([this](HWND dialog) {
        Shot("welcome");
        TapWindow(GetDlgItem(dialog, static_cast<int>(IDC_WELCOME_SIGN_IN)));
    });
    OnNextDialog([this](HWND dialog) {
        Shot("sign-in");
        TapWindow(GetDlgItem(dialog, CSignInDlg::kEmailLinkId));
        display().Type(L"demo@example.com");
        TapWindow(GetDlgItem(dialog, CSignInDlg::kPasswordLinkId));
        display().Type(L"quillet");
        Shot("sign-in-filled");
        display().Key(VK_TSOFT1);
    });
    PassSplash();
    ASSERT_EQ(DialogsShown(), 2);
    TQServer* server = TQServer::GetInstance();
    ASSERT_TRUE(server->IsLoggedIn());
    // The first sync fills the library.
    ASSERT_TRUE(PumpUntil([&] {
        std::unique_ptr<Product> product(Product::findByEan(kHarbourEan));
        return product && !server->IsSyncing() && !server->HasPendingRequests();
    }));
    ASSERT_TRUE(server->QueueDownload(kHarbourEan, g_hMainFrame));
    ASSERT_TRUE(PumpUntil([&] {
        std::unique_ptr<Product> product(Product::findByEan(kHarbourEan));
        return product && server->IsBookFilePresent(product.get());
    }));
    ASSERT_TRUE(PumpUntil([&] { return !server->HasPendingRequests(); }));
    SwitchTo(VIEW_LIBRARY);
    // The rows' covers come from the stand-in's image server into the image cache.
    ASSERT_TRUE(PumpUntil([] {
        int covers = 0;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(GetImageCacheRootUtf8(), error)) {
            covers += entry.is_regular_file() ? 1 : 0;
        }
        return covers >= 4;
    }));
    // The list made again finds every cover in the cache.
    SwitchTo(VIEW_SETTINGS);
    SwitchTo(VIEW_LIBRARY);
    Shot("library");
    // The other two sorts: by author, by title (the selector's middle and right segments).
    HWND selector = FindWindowByClass(L"TQSegmentSelector");
    ASSERT_NE(selector, nullptr);
    RECT bar;
    GetWindowRect(selector, &bar);
    const int y = (bar.top + bar.bottom) / 2, third = (bar.right - bar.left) / 3;
    display().Tap(bar.left + third * 3 / 2, y);
    ASSERT_EQ(AppState::GetInstance()->sortOrder, 11);
    Shot("library-author");
    display().Tap(bar.left + third * 5 / 2, y);
    ASSERT_EQ(AppState::GetInstance()->sortOrder, 4);
    Shot("library-title");
    display().Tap(bar.left + third / 2, y);

    // The downloaded book's details, and its synopsis.
    AppState::GetInstance()->selectedEan = kHarbourEan;
    PostMessage(g_hMainFrame, WM_PUSH_VIEW, VIEW_BOOK_DETAILS, 0);
    display().PumpUntilIdle();
    ASSERT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    Shot("details");
    PostMessage(g_hMainFrame, WM_PUSH_VIEW, VIEW_SYNOPSIS, 0);
    display().PumpUntilIdle();
    ASSERT_EQ(Frame().GetViewId(), VIEW_SYNOPSIS);
    Shot("synopsis");

    // The settings, each picker and About.
    SwitchTo(VIEW_SETTINGS);
    Shot("settings");
    const std::pair<int, const char*> pickers[] = {
        {9003, "picker-font-size"},
        {9004, "picker-line-spacing"},
        {9005, "picker-margins"},
        {9011, "picker-page-turns"},
    };
    for (const auto& [id, name] : pickers) {
        ShotDialog(name, Item(id));
    }
    ShotDialog("about", Item(9015));

    // The reader: the page with its toolbar as it opens; five seconds without input hide the
    // toolbar and the bars (full screen).
    ReaderSettings::GetInstance()->SetPageTurnGesture(2);
    ReaderSettings::GetInstance()->SetAnimatePageTurn(true);
    OpenBook(kHarbourEan);
    Shot("reader-toolbar");
    AwaitCountdown(0);
    display().Advance(CViewReader::kAutoHideMs);
    ASSERT_TRUE(PumpUntil([this] { return Reader()->IsFullScreen(); }));
    Shot("reader-full-screen");
    // A tap on the right half: the page slides out to the left; two ticks of its accelerating
    // steps take it about half way.
    display().Tap(400, 500);
    ASSERT_TRUE(Reader()->IsSliding());
    display().Advance(CFrameAnimator::kTickMs);
    display().Advance(CFrameAnimator::kTickMs);
    Shot("reader-slide");
    while (Reader()->IsSliding()) {
        display().Advance(CFrameAnimator::kTickMs);
    }

    // Landscape: the reader lays the page out for the turned screen.
    display().Key(VK_RETURN);  // out of full screen, the toolbar back
    ASSERT_FALSE(Reader()->IsFullScreen());
    platform::RotateScreen();
    display().PumpUntilIdle();
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
    Shot("reader-landscape");
    platform::RotateScreen();
    display().PumpUntilIdle();
}

}  // namespace
}  // namespace shelltest
