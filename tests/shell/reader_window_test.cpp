// Runs under Xvfb (see CMakeLists.txt): the program in a real SDL window, the reader turning
// pages on the mouse as the desktop sends it. The clock is the manual one, so nothing waits
// for the splash or the auto-hide countdown in real time.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "host/reader_settings.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/display/sdl_display.h"
#include "platform/registry/registry_store.h"
#include "platform/win/activity_event.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/reader_view.h"
#include "store/product.h"
#include "store/product_state.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/sdl_window_test.h"
#include "tests/support/temp_folder.h"

namespace {

// Drives the program in the test process through its real SDL window. SetUp starts the program,
// moves the manual clock past the splash, waits for the library view and places a one-chapter book
// under kEan in the books folder and the database. Each test opens that book by setting the
// reading EAN and posting a view switch, then pushes SDL mouse events and runs the loop until the
// reader's current page changes. TearDown undoes SetUp in reverse order, shutting the program down
// before the window system and display are reset.
constexpr const char* kEan = "9780000000017";

class ReaderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        // The working directory is kept so TearDown can chdir back to it; it falls back to "/"
        // when getcwd fails.
        previous_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        platform::SetDataHome(home_.path());
        ASSERT_TRUE(platform::EnterDataHome());
        platform::PublishActivityEventName();
        platform::ResetWindowSystem();
        std::string error;
        ASSERT_TRUE(sdl_.Open(platform::DefaultScreen(), 1, "reader", &error)) << error;
        platform::SetUiThread();
        // The test owns the returned frame until TearDown hands it back to ProgramShutdown.
        frame_ = ProgramStart(GetProgramModule(), L"", SW_SHOW);
        ASSERT_NE(frame_, nullptr);
        // Startup messages are drained first; the clock then jumps the whole splash time, so the
        // library comes without waiting in real time.
        Pump();
        clock_.Advance(CMainFrame::kSplashMs);
        ASSERT_TRUE(RunUntil([this] { return frame_->GetViewId() == VIEW_LIBRARY; }));
        PlaceBook();
    }
    void TearDown() override {
        platform::EndUiThread();
        // frame_ is null when ProgramStart failed and SetUp stopped at its assertion.
        if (frame_) {
            ProgramShutdown(std::move(frame_));
        }
        platform::ResetWindowSystem();
        sdl_.Close();
        ::chdir(previous_.c_str());
        platform::SetDataHome("");
    }

    void PlaceBook() {
        using enginetest::Words;
        // Three thousand words give the chapter several pages, so turns from page 1 to 2 to 3 have
        // room.
        const std::string book = enginetest::BuildBook({
            {"OEBPS/c1.xhtml", "<p>" + Words(3000, "a") + "</p>"},
        });
        TQServer* server = TQServer::GetInstance();
        ASSERT_TRUE(
            platform::WriteFileReplacing(server->GetBooksFolder() + "/" + kEan + ".epub", book));
        StandardProduct product(kEan, {"Sea Stories"}, {}, "", "", nullptr, nullptr);
        auto item = std::make_unique<LockerItem>();
        item->setEan(kEan);
        product.setLockerItem(std::move(item));
        // An insert that returns 0 counts as a failure here.
        ASSERT_NE(product.insert(), 0);
        ProductState state;
        state.setProductEan(kEan);
        ASSERT_NE(state.insert(), 0);
    }
    void OpenBook() {
        AppState::GetInstance()->SetReadingEan(kEan);
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_READER, 0);
        // The page assertions only make sense once the document is open, loaded, drawn and its
        // page count known, so all of these must hold.
        ASSERT_TRUE(RunUntil([this] {
            return Reader() && Reader()->IsDocumentOpen() && !Reader()->IsLoading() &&
                   Reader()->Surface().bitmap() && Reader()->Toolbar().PagesKnown();
        }));
    }
    void Leave() {
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_LIBRARY, 0);
        ASSERT_TRUE(RunUntil([this] { return frame_->GetViewId() == VIEW_LIBRARY; }));
    }
    // Null while another view is active; Page dereferences it, so call Page only while the reader
    // shows.
    CViewReader* Reader() {
        return frame_->GetViewId() == VIEW_READER ? static_cast<CViewReader*>(frame_->GetView())
                                                  : nullptr;
    }
    int Page() { return Reader()->Wrapper().getCurrentPage(); }

    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Runs the program's loop (the real window's input included) until `done` holds; a whole
    // book opens on the way, so it may take more rounds than a dialog.
    template <typename Done>
    static bool RunUntil(Done done) {
        return tqtest::RunLoopUntil(done, 5000);
    }

    // Members are built in order, so clock_ exists before scopedClock_ takes it, and is destroyed
    // after it.
    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    std::string previous_;
    platform::SdlDisplay sdl_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ReaderWindow, AClickOnTheRightHalfAndAQuickDragToTheLeftTurnThePage) {
    // Gesture 2: per the test's name, a click on the right half turns the page.
    ReaderSettings::GetInstance()->SetPageTurnGesture(2);
    OpenBook();
    ASSERT_EQ(Page(), 1);
    tqtest::PushMouse(SDL_MOUSEBUTTONDOWN, 400, 500);
    tqtest::PushMouse(SDL_MOUSEBUTTONUP, 400, 500);
    ASSERT_TRUE(RunUntil([this] { return Page() == 2; }));
    // The turn also puts the reader into full screen.
    EXPECT_TRUE(Reader()->IsFullScreen());
    Leave();

    // Gesture 0: a quick drag to the left turns the page; the reopened book starts at page 2,
    // where the first part left it.
    ReaderSettings::GetInstance()->SetPageTurnGesture(0);
    OpenBook();
    ASSERT_EQ(Page(), 2);
    tqtest::PushMouse(SDL_MOUSEBUTTONDOWN, 400, 500);
    // The drag runs from x 400 to 120 over three events while y drifts only 15, so it reads as
    // horizontal.
    tqtest::PushMouse(SDL_MOUSEMOTION, 300, 505);
    tqtest::PushMouse(SDL_MOUSEMOTION, 200, 510);
    tqtest::PushMouse(SDL_MOUSEBUTTONUP, 120, 515);
    ASSERT_TRUE(RunUntil([this] { return Page() == 3; }));
    EXPECT_TRUE(Reader()->IsFullScreen());
}

}  // namespace
