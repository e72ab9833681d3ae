#include "tests/shell/shell_journey.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "controls/res_string.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/win/activity_event.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/resource_ids.h"
#include "tests/server/standin_services.h"

namespace shelltest {

namespace {

// The welcome dialog is the one whose first choice is its create-account button.
bool IsWelcomeDialog(HWND dialog) {
    HWND create = GetDlgItem(dialog, IDC_WELCOME_CREATE_ACCOUNT);
    wchar_t text[128] = {};
    return create != nullptr && GetWindowText(create, text, 128) > 0 &&
           std::wstring(text) == std::wstring(CResString(IDS_WELCOME_CREATE_ACCOUNT));
}

}  // namespace

void ShellJourney::SetUp() {
    dataHome_ = std::make_unique<tqtest::StandinDataHome>(home_.path());
    ASSERT_TRUE(dataHome_->ok());
    // The program's entry names the system activity event; the journeys start the program
    // after that point.
    platform::PublishActivityEventName();
    scopedConnections_ = std::make_unique<platform::ScopedConnectionManagerBackend>(connections_);
    display_ = std::make_unique<platform::HeadlessDisplay>();
    waker_ = std::make_unique<UiWaker>(display_->clock());
    opened_ = std::make_unique<ScopedShellOpenRecorder>();

    platform::SetMessageBoxHook([this](const platform::MessageBoxRecord& box) {
        boxes_.push_back({box.text, box.type});
        if (boxAnswers_.empty()) {
            return IDOK;
        }
        const int answer = boxAnswers_.front();
        boxAnswers_.pop_front();
        return answer;
    });
    platform::SetDialogHook([this](HWND dialog, int) -> std::optional<INT_PTR> {
        ++dialogsShown_;
        // Signed out, the library asks for the welcome after every refill: a test that has
        // no script for it has it cancelled, as a user who ignores it would.
        if (dialogScripts_.empty() && IsWelcomeDialog(dialog)) {
            ++welcomesCancelled_;
            return IDCANCEL;
        }
        if (dialogScripts_.empty()) {
            ADD_FAILURE() << "a dialog that no script expected";
            return IDCANCEL;
        }
        auto script = std::move(dialogScripts_.front());
        dialogScripts_.pop_front();
        script(dialog);
        // A script that did not end its dialog leaves it to be cancelled: the modal loop would
        // otherwise wait for input that never comes.
        if (IsWindow(dialog)) {
            display_->PumpUntilIdle();
        }
        return std::nullopt;
    });
}

void ShellJourney::TearDown() {
    if (frame_) {
        ShutDownProgram();
    }
    platform::SetDialogHook(nullptr);
    platform::SetMessageBoxHook(nullptr);
    opened_.reset();
    waker_.reset();
    display_.reset();
    scopedConnections_.reset();
    dataHome_.reset();
}

void ShellJourney::StartProgram(const wchar_t* commandLine) {
    frame_ = ProgramStart(GetProgramModule(), commandLine, SW_SHOW);
    ASSERT_NE(frame_, nullptr);
    display_->PumpUntilIdle();
}

void ShellJourney::PassSplash() {
    display_->Advance(CMainFrame::kSplashMs);
}

void ShellJourney::WithClockMoving(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread mover([this, &done] {
        while (!done.load()) {
            if (clock().AwaitSleepers(1, 20)) {
                clock().Advance(500);
            }
        }
    });
    work();
    done = true;
    mover.join();
}

bool ShellJourney::ShutDownProgram() {
    // The session server's shutdown gives a last synchronisation time on the clock, and the
    // start-up thread may still be signing in: keep the clock moving while they wait.
    bool restart = false;
    WithClockMoving([&] {
        platform::EndUiThread();
        restart = ProgramShutdown(std::move(frame_));
    });
    return restart;
}

CMainFrame& ShellJourney::Frame() {
    return *frame_;
}

void ShellJourney::SignInDemoAccount() {
    TQServer* server = TQServer::GetInstance();
    ASSERT_TRUE(server->LogIn(L"demo@example.com", L"quillet"))
        << server->LastSignInResult() << " " << server->LastSignInMessage();
}

void ShellJourney::RegisterDeviceInAnEarlierRun() {
    SignInDemoAccount();
    WithClockMoving([] { TQServer::DeleteInstance(); });
}

bool ShellJourney::PumpUntil(const std::function<bool()>& done, int realTimeoutMs) {
    // What other threads do reaches this thread as messages, or wakes it (ui_wake.h): it waits
    // for them, and looks again after each.
    const RealTimeBound bound(realTimeoutMs);
    for (;;) {
        display_->PumpUntilIdle();
        if (done()) {
            return true;
        }
        if (bound.rang()) {
            return false;
        }
        WaitMessage();
    }
}

void ShellJourney::OnNextDialog(std::function<void(HWND)> script) {
    dialogScripts_.push_back(std::move(script));
}

void ShellJourney::AnswerNextBox(int answer) {
    boxAnswers_.push_back(answer);
}

HWND ShellJourney::FindWindowByClass(const std::wstring& className, int id) const {
    for (const platform::WindowInfo& info : platform::SnapshotWindowTree()) {
        if (info.visible && info.className == className && (id == -1 || info.id == id)) {
            return info.hwnd;
        }
    }
    return nullptr;
}

void ShellJourney::TapWindow(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    display_->Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void ShellJourney::TypeIntoDialogEdit(HWND dialog, UINT editId, UINT linkId,
                                      const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, static_cast<int>(editId));
    if (!IsWindowVisible(edit)) {
        TapWindow(GetDlgItem(dialog, static_cast<int>(linkId)));
    }
    SetWindowText(edit, L"");
    SetFocus(edit);
    display_->Type(text);
}

std::vector<std::string> ShellJourney::Opened() const {
    std::vector<std::string> targets;
    for (const auto& command : opened_->started()) {
        if (!command.empty()) {
            targets.push_back(command.back());
        }
    }
    return targets;
}

void ShellJourney::SnapshotOnFailure(const std::string& name) {
    if (HasFailure()) {
        display_->Snapshot(::testing::TempDir() + name + ".png");
    }
}

}  // namespace shelltest
