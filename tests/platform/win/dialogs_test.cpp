/*
 * Checks modal dialogs and message boxes of the platform layer: DialogBoxParam with a procedure,
 * DialogImpl objects run through DoModal, and MessageBox both through a hook and as a real window.
 * The hook set with SetDialogHook runs once the dialog exists. It either injects input or posts
 * messages for the modal loop and returns nullopt, or it returns an end code straight away. The
 * tests check the end code, that the owner is disabled while a dialog runs and enabled afterwards,
 * and how Return, Escape, taps and a quit message end the loop. They also check that a box asked
 * for on another thread is shown on the UI thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "platform/win/dialog_impl.h"
#include "win_fixture.h"

namespace wintest {
namespace {

using Dialogs = WinTest;

// Static state shared between EndOnUserProc and the test that reads it after DialogBoxParam
// returns; the test resets inits and sets owner before each run.
struct DialogLog {
    static inline int inits = 0;
    static inline bool ownerEnabledInside = true;
    static inline HWND owner = nullptr;
};

// Ends the dialog from inside the modal loop: WM_INITDIALOG posts WM_USER, and handling that
// message records whether the owner is enabled and ends with 6001. A WM_COMMAND would end with its
// id plus 100, so IDOK would give 101.
INT_PTR EndOnUserProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            ++DialogLog::inits;
            // For WM_INITDIALOG, lParam is the init parameter passed to DialogBoxParam, which the
            // test sets to 77.
            EXPECT_EQ(lParam, 77);
            PostMessage(dlg, WM_USER, 0, 0);
            return TRUE;
        case WM_USER:
            DialogLog::ownerEnabledInside = IsWindowEnabled(DialogLog::owner);
            EndDialog(dlg, 6001);
            return TRUE;
        case WM_COMMAND:
            EndDialog(dlg, static_cast<INT_PTR>(LOWORD(wParam)) + 100);
            return TRUE;
        default:
            return FALSE;
    }
}

// Answers TRUE only for WM_INITDIALOG and never ends the dialog itself, so a hook or a quit
// message must end it.
INT_PTR IdleProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

TEST_F(Dialogs, ModalDialogDisablesItsOwnerAndReturnsTheEndCode) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    DialogLog::owner = frame;
    DialogLog::inits = 0;
    // The end code comes from the EndDialog made while handling the posted WM_USER, which only the
    // running modal loop can dispatch.
    EXPECT_EQ(DialogBoxParam(kEmptyDialogTemplate, frame, EndOnUserProc, 77), 6001);
    EXPECT_EQ(DialogLog::inits, 1);
    // Inside the loop the owner was disabled; once the loop returns, the owner is enabled and
    // active again.
    EXPECT_FALSE(DialogLog::ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(GetActiveWindow(), frame);
}

TEST_F(Dialogs, EnterInsideADialogIsIdOk) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    DialogLog::owner = frame;
    // The hook finds the dialog already focused, so the injected Return reaches it as WM_COMMAND
    // with IDOK, which the procedure returns as the end code.
    platform::SetDialogHook([](HWND dialog, int templateId) -> std::optional<INT_PTR> {
        EXPECT_EQ(templateId, kEmptyDialogTemplate);
        EXPECT_EQ(GetFocus(), dialog);
        platform::InjectKey(VK_RETURN, true);
        return std::nullopt;
    });
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND) {
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        }
        return msg == WM_INITDIALOG;
    };
    EXPECT_EQ(DialogBoxParam(kEmptyDialogTemplate, frame, proc, 0), IDOK);
}

TEST_F(Dialogs, QuitInsideAModalLoopEndsItAndIsPostedAgain) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    platform::SetDialogHook([](HWND, int) -> std::optional<INT_PTR> {
        // The quit arrives inside the modal loop, which ends with IDCANCEL and posts the quit
        // again, so the outer GetMessage loop below stops with wParam 5.
        PostQuitMessage(5);
        return std::nullopt;
    });
    EXPECT_EQ(DialogBoxParam(kEmptyDialogTemplate, frame, IdleProc, 0), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(frame));
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(Dialogs, DialogHookAnswersAtOnce) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    // Returning a value ends the dialog at once without a modal loop, and that value becomes
    // DialogBoxParam's result.
    platform::SetDialogHook([&](HWND, int) -> std::optional<INT_PTR> {
        EXPECT_FALSE(IsWindowEnabled(frame));  // the owner is disabled before anyone sees it
        return 5015;
    });
    EXPECT_EQ(DialogBoxParam(kEmptyDialogTemplate, frame, IdleProc, 0), 5015);
}

TEST_F(Dialogs, MessageBoxFromAnotherThreadWaitsForTheUiThread) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    Pump();
    std::vector<platform::MessageBoxRecord> shown;
    std::thread::id shownOn;
    // Records each request and the thread it runs on, and answers IDYES, which the worker
    // receives.
    platform::SetMessageBoxHook([&](const platform::MessageBoxRecord& r) {
        shown.push_back(r);
        shownOn = std::this_thread::get_id();
        return IDYES;
    });
    std::atomic<int> answer{0};
    // The worker waits in MessageBox for the answer, then posts WM_USER so the pump below knows
    // when to stop.
    std::thread worker([&] {
        answer = MessageBox(frame, L"Sign out?", L"", MB_YESNO | MB_ICONQUESTION);
        PostMessage(frame, WM_USER, 0, 0);
    });
    MSG msg;
    // The box is shown on this thread, as shownOn checks, so the worker's call can finish only
    // while this loop keeps dispatching.
    while (GetMessage(&msg, nullptr, 0, 0) && msg.message != WM_USER) {
        DispatchMessage(&msg);
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, frame);
    EXPECT_EQ(shown[0].text, L"Sign out?");
    EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(Dialogs, ShownMessageBoxAnswersTapsAndTheBackKey) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    Pump();
    // Without a hook the box is a real window: tap its second button ("No").
    platform::SetDialogHook(nullptr);
    std::thread tapper;
    // This WM_USER is answered by the handler registered next, and by then the message box must
    // exist for the snapshot to find it.
    PostMessage(frame, WM_USER, 0, 0);
    Recorder::Get().On(frame, WM_USER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        for (const auto& info : platform::SnapshotWindowTree()) {
            if (info.className == L"TQMessageBox") {
                const RECT& r = info.screenRect;
                // Taps three quarters of the way across and 20 pixels above the bottom, on the
                // second of the two buttons: a box from left 40 to right 440 gives x = 40 + 400 *
                // 3 / 4 = 340.
                const int x = r.left + (r.right - r.left) * 3 / 4;
                const int y = r.bottom - 20;
                platform::InjectPointer(platform::PointerAction::Down, x, y);
                platform::InjectPointer(platform::PointerAction::Up, x, y);
            }
        }
        return 0;
    });
    // The owner is enabled before the box is shown.
    EXPECT_FALSE(IsWindowEnabled(frame) == FALSE);
    EXPECT_EQ(MessageBox(frame, L"Delete?", L"", MB_YESNO), IDNO);
    EXPECT_TRUE(IsWindowEnabled(frame));
    PostMessage(frame, WM_USER + 1, 0, 0);
    // The WM_USER + 1 handler stays registered, so each post before a box makes Escape end that
    // box: IDNO for MB_YESNO and IDOK for MB_OK.
    Recorder::Get().On(frame, WM_USER + 1, [](HWND, WPARAM, LPARAM) -> LRESULT {
        platform::InjectKey(VK_ESCAPE, true);
        return 0;
    });
    EXPECT_EQ(MessageBox(frame, L"Delete?", L"", MB_YESNO), IDNO);
    PostMessage(frame, WM_USER + 1, 0, 0);
    EXPECT_EQ(MessageBox(frame, L"Done", L"", MB_OK), IDOK);
}

// A box shown while the screen turns is placed again on the turned screen.
TEST_F(Dialogs, ShownMessageBoxFollowsATurnedScreen) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    Pump();
    platform::SetDialogHook(nullptr);
    PostMessage(frame, WM_USER, 0, 0);
    Recorder::Get().On(frame, WM_USER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        platform::ScreenConfig turned = platform::GetScreenConfig();
        // Swapping width and height turns the screen; WM_SETTINGCHANGE with SETTINGCHANGE_RESET
        // then makes the box lay itself out again.
        std::swap(turned.width, turned.height);
        platform::SetScreenConfig(turned);
        for (const auto& info : platform::SnapshotWindowTree()) {
            if (info.className == L"TQMessageBox") {
                SendMessage(info.hwnd, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
            }
        }
        // The tree is snapshotted again so that the rectangle read here is the one after the new
        // layout.
        for (const auto& info : platform::SnapshotWindowTree()) {
            if (info.className == L"TQMessageBox") {
                const RECT& r = info.screenRect;
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.bottom, turned.height);
                // Equal margins make left + right equal the screen width: on a width of 800, a box
                // 400 wide runs from 200 to 600.
                EXPECT_EQ(r.left + r.right, turned.width) << "centred on the turned screen";
                EXPECT_EQ(r.top + r.bottom, turned.height);
                // Escape ends the box, and MessageBox returns IDNO.
                platform::InjectKey(VK_ESCAPE, true);
            }
        }
        return 0;
    });
    EXPECT_EQ(MessageBox(frame, L"Delete?", L"", MB_YESNO), IDNO);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// A dialog object: the picker of the settings view closes with 5015 after a tap on a row.
class PickerDialog : public platform::DialogImpl {
public:
    int selection = 0;
    bool initialised = false;

protected:
    // Returning true marks the message handled, with result as its answer; returning false reports
    // it unhandled.
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
        switch (msg) {
            case WM_INITDIALOG:
                initialised = true;
                result = TRUE;
                return true;
            case WM_COMMAND:
                // The row index is the command id minus 9000, so 9003 gives 3.
                selection = static_cast<int>(LOWORD(wParam)) - 9000;
                EndDialog(5015);
                return true;
            case WM_ERASEBKGND:
                // The hook reads this 1 back through SendMessage.
                result = 1;
                return true;
            default:
                return false;
        }
    }
};

TEST_F(Dialogs, DialogObjectsGetTheirMessagesAndEndCode) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    PickerDialog picker;
    platform::SetDialogHook([&](HWND dialog, int) -> std::optional<INT_PTR> {
        // The object's hwnd is already set when the hook runs, and DoModal clears it after the
        // dialog ends, as checked below.
        EXPECT_EQ(picker.hwnd(), dialog);
        EXPECT_EQ(SendMessage(dialog, WM_ERASEBKGND, 0, 0), 1);
        // Posted rather than sent, so the modal loop handles the command after the hook returns.
        PostMessage(dialog, WM_COMMAND, 9003, 0);
        return std::nullopt;
    });
    EXPECT_EQ(picker.DoModal(frame), 5015);
    EXPECT_TRUE(picker.initialised);
    EXPECT_EQ(picker.selection, 3);
    EXPECT_EQ(picker.hwnd(), nullptr);
}

}  // namespace
}  // namespace wintest
