#pragma once

// The whole program in one test process, driven as its user would drive it: a fresh data home,
// an in-memory registry, the services on the local stand-in, the resource modules beside the
// test, a headless screen on a manual clock, and the program started and shut down as
// tq-quillet does it. Message boxes and modal dialogs are answered by scripts that the test
// queues; the session server's worker runs for real, so waits for its results are in real time.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/platform_utils_shell.h"
#include "platform/base/clock.h"
#include "platform/connmgr/scripted_connection_manager.h"
#include "platform/display/headless_display.h"
#include "platform/registry/registry_store.h"
#include "platform/win/system.h"
#include "tests/server/standin_services.h"
#include "tests/shell/ui_wake.h"
#include "tests/support/temp_folder.h"

class CMainFrame;

namespace shelltest {

// One message box as the program showed it, and what the script answered.
struct ShownBox {
    std::wstring text;
    UINT type;
};

class ShellJourney : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with `commandLine` (a non-empty one shortens the splash to 500 ms).
    void StartProgram(const wchar_t* commandLine = L"");
    // Ends the splash (advances the clock past it).
    void PassSplash();
    // Shuts the program down as the end of its message loop does; true when a restart was
    // asked for.
    bool ShutDownProgram();
    CMainFrame& Frame();

    // Signs in with the demo account through the session server, which registers the device
    // (as an earlier run would have left it). Creates the session server when it is not there.
    void SignInDemoAccount();
    // The same, then the session server ends as at the end of that run: the next start finds
    // a registered device and nobody signed in.
    void RegisterDeviceInAnEarlierRun();
    // Runs `work` while a helper thread moves the manual clock whenever a thread sleeps on it
    // (shutdowns give their last work time on the clock).
    void WithClockMoving(const std::function<void()>& work);

    // Pumps until `done` holds, waiting between rounds for what other threads post or do.
    // False after `realTimeoutMs` of real time.
    bool PumpUntil(const std::function<bool()>& done, int realTimeoutMs = 20000);

    // Answers the next modal dialog: `script` runs inside the dialog's loop with the dialog's
    // window, and may tap, type and end it. A dialog that no script expects ends with IDCANCEL
    // and fails the test; only the welcome dialog is then cancelled quietly (and counted).
    void OnNextDialog(std::function<void(HWND dialog)> script);
    // Answers the next message box with `answer`.
    void AnswerNextBox(int answer);
    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    int DialogsShown() const { return dialogsShown_; }
    int WelcomesCancelled() const { return welcomesCancelled_; }

    // The first visible window of `className` (and `id` when not -1) in the tree, or null.
    HWND FindWindowByClass(const std::wstring& className, int id = -1) const;
    // Taps the middle of a window.
    void TapWindow(HWND hwnd);
    // Fills an edit of a dialog as a user does: a tap on its placeholder `linkId` when the
    // edit does not show yet, then typing.
    void TypeIntoDialogEdit(HWND dialog, UINT editId, UINT linkId, const std::wstring& text);
    // What ShellOpen was asked to open so far.
    std::vector<std::string> Opened() const;

    platform::HeadlessDisplay& display() { return *display_; }
    platform::ManualClock& clock() { return display_->clock(); }

    // Saves the screen as a PNG under the test's output folder when the test failed.
    void SnapshotOnFailure(const std::string& name);

    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    std::unique_ptr<tqtest::StandinDataHome> dataHome_;
    platform::ScriptedConnectionManager connections_;
    std::unique_ptr<platform::ScopedConnectionManagerBackend> scopedConnections_;
    std::unique_ptr<platform::HeadlessDisplay> display_;
    std::unique_ptr<UiWaker> waker_;
    std::unique_ptr<ScopedShellOpenRecorder> opened_;
    std::unique_ptr<CMainFrame> frame_;

private:
    std::deque<std::function<void(HWND)>> dialogScripts_;
    std::deque<int> boxAnswers_;
    std::vector<ShownBox> boxes_;
    int dialogsShown_ = 0;
    int welcomesCancelled_ = 0;
};

}  // namespace shelltest
