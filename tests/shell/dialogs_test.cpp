// Journeys through the four full-screen dialogs on the running program, against the services'
// stand-in: each dialog is opened over the frame as its callers open it and driven by taps,
// typing and the soft keys.

#include <gtest/gtest.h>

#include <string>

#include "controls/res_string.h"
#include "controls/scaling.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/crypt/crypt.h"
#include "platform/registry/registry.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/win.h"
#include "server/service_endpoints.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "shell/about_dlg.h"
#include "shell/main_frame.h"
#include "shell/option_picker_dlg.h"
#include "shell/resource_ids.h"
#include "shell/sign_in_dlg.h"
#include "shell/welcome_dlg.h"
#include "tests/server/standin_services.h"
#include "tests/shell/shell_journey.h"

namespace shelltest {
namespace {

// Loads the resource string, so checks compare against the text the program itself shows.
std::wstring Text(UINT id) {
    return std::wstring(CResString(id));
}

// Writes the desktop connection count; the tests below show that 0 makes sign-in and the update
// check report no connection.
void SetConnected(bool connected) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Desktop", L"Count",
                     connected ? 1 : 0);
}

// Reads at most 511 characters plus the terminator.
std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

class Dialogs : public ShellJourney {
protected:
    // The program stays on its splash: nothing else opens a dialog meanwhile.
    void SetUp() override {
        ShellJourney::SetUp();
        StartProgram();
    }

    // The left soft key signs in while the dialog offers it.
    void PressSignIn() { display().Key(VK_TSOFT1); }
    // Fills a field as a user does: a tap on its placeholder when it shows, then typing.
    void TypeInto(HWND dialog, UINT editId, UINT linkId, const std::wstring& text) {
        HWND edit = GetDlgItem(dialog, static_cast<int>(editId));
        if (!IsWindowVisible(edit)) {
            TapWindow(GetDlgItem(dialog, static_cast<int>(linkId)));
        }
        // Cleared first, so that typing a new password replaces the wrong one instead of adding to
        // it.
        SetWindowText(edit, L"");
        SetFocus(edit);
        display().Type(text);
    }
};

// An empty e-mail, no connection, a refused password, then the demo account: each failure
// says why and keeps the dialog open; the success keeps the login for the next start.
TEST_F(Dialogs, SignInFailsThreeWaysThenKeepsTheDemoLogin) {
    // Runs once the dialog opened by DoModal below is shown, so the modal call returns only after
    // these steps.
    OnNextDialog([this](HWND dialog) {
        HWND email = GetDlgItem(dialog, CSignInDlg::kEmailEditId);
        EXPECT_FALSE(IsWindowVisible(email));  // its placeholder shows
        PressSignIn();
        // Each box shown is recorded, and the count grows by one per failure, so it tells which
        // step showed which message.
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, Text(IDS_ENTER_EMAIL));
        EXPECT_EQ(Boxes()[0].type & MB_ICONHAND, static_cast<UINT>(MB_ICONHAND));
        // The edit behind the placeholder came out to take the focus.
        EXPECT_TRUE(IsWindowVisible(email));
        EXPECT_EQ(GetFocus(), email);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, CSignInDlg::kEmailLinkId)));

        display().Type(L"demo@example.com");
        // The connection is cut for this one press only and restored at once, so the next attempt
        // reaches the services.
        SetConnected(false);
        PressSignIn();
        SetConnected(true);
        ASSERT_EQ(Boxes().size(), 2u);
        EXPECT_EQ(Boxes()[1].text, Text(IDS_NO_CONNECTION));
        EXPECT_EQ(Boxes()[1].type, static_cast<UINT>(MB_OK));

        TypeInto(dialog, CSignInDlg::kPasswordEditId, CSignInDlg::kPasswordLinkId, L"wrong");
        PressSignIn();
        ASSERT_EQ(Boxes().size(), 3u);
        EXPECT_EQ(Boxes()[2].text, Text(IDS_SIGNIN_FAILED));
        // After a refused password the focus returns to the e-mail field.
        EXPECT_EQ(GetFocus(), email);
        std::wstring storedEmail, storedPassword;
        // A failed sign-in stores no login.
        EXPECT_FALSE(LoadLoginCredentials(storedEmail, storedPassword));

        TypeInto(dialog, CSignInDlg::kPasswordEditId, CSignInDlg::kPasswordLinkId, L"quillet");
        PressSignIn();
    });
    CSignInDlg signIn;
    EXPECT_EQ(signIn.DoModal(g_hMainFrame), IDC_SIGNIN_OK);
    // A success adds no box: the count stays at the three failures.
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_TRUE(TQServer::GetInstance()->IsLoggedIn());
    std::wstring email, password;
    ASSERT_TRUE(LoadLoginCredentials(email, password));
    EXPECT_EQ(email, L"demo@example.com");
    EXPECT_EQ(password, L"quillet");
    // Every wait cursor raised during sign-in has been taken down again.
    EXPECT_EQ(platform::WaitCursorCount(), 0);
}

// A login saver that always reports NoKey, so saving the login never succeeds.
LoginSaveResult CannotSeal(std::wstring_view, std::wstring_view) {
    return LoginSaveResult::NoKey;
}

// Signed in but the login cannot be kept: the user hears why, and the sign-in still counts.
TEST_F(Dialogs, SignInThatCannotKeepItsLoginSaysWhy) {
    // Set before the dialog is made and cleared once it returns, so only this sign-in uses it.
    CSignInDlg::SetLoginSaver(&CannotSeal);
    OnNextDialog([this](HWND dialog) {
        TypeInto(dialog, CSignInDlg::kEmailEditId, CSignInDlg::kEmailLinkId, L"demo@example.com");
        TypeInto(dialog, CSignInDlg::kPasswordEditId, CSignInDlg::kPasswordLinkId, L"quillet");
        PressSignIn();
    });
    CSignInDlg signIn;
    EXPECT_EQ(signIn.DoModal(g_hMainFrame), IDC_SIGNIN_OK);
    CSignInDlg::SetLoginSaver(nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    // The box must contain the NoKey reason, converted from UTF-8.
    const std::wstring reason = platform::Utf8ToWide(LoginSaveResultText(LoginSaveResult::NoKey));
    EXPECT_NE(Boxes()[0].text.find(reason), std::wstring::npos) << Boxes()[0].text;
    std::wstring email, password;
    EXPECT_FALSE(LoadLoginCredentials(email, password));
}

// The account mode shows the stored login; its sign-in key shows only while nobody is signed
// in, and signs in with what the fields hold.
TEST_F(Dialogs, AccountModeShowsTheStoredLoginAndSignsInWhenSignedOut) {
    ASSERT_EQ(SaveLoginCredentials(L"demo@example.com", L"quillet"), LoginSaveResult::Saved);
    OnNextDialog([this](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, CSignInDlg::kEmailEditId)), L"demo@example.com");
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, CSignInDlg::kEmailEditId)));
        // Account mode hides the forgot button.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, CSignInDlg::kForgotButtonId)));
        HWND ok = GetDlgItem(dialog, IDC_SIGNIN_OK);
        ASSERT_TRUE(IsWindowVisible(ok));
        TapWindow(ok);
    });
    CSignInDlg account;
    account.SetAccountMode(true);
    EXPECT_EQ(account.DoModal(g_hMainFrame), IDC_SIGNIN_OK);
    ASSERT_TRUE(TQServer::GetInstance()->IsLoggedIn());

    // Once signed in, the sign-in button is hidden and the left soft key signs out, ending the
    // dialog with IDM_SIGN_OUT.
    OnNextDialog([this](HWND dialog) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_SIGNIN_OK)));
        display().Key(VK_TSOFT1);  // "Sign out"
    });
    CSignInDlg signedIn;
    signedIn.SetAccountMode(true);
    EXPECT_EQ(signedIn.DoModal(g_hMainFrame), IDM_SIGN_OUT);
}

// The footer and the button under the fields open their pages and leave the dialog open.
TEST_F(Dialogs, SignInPagesOpenInTheBrowser) {
    OnNextDialog([this](HWND dialog) {
        TapWindow(GetDlgItem(dialog, CSignInDlg::kForgotButtonId));
        TapWindow(GetDlgItem(dialog, CSignInDlg::kFooterId));
        EXPECT_TRUE(IsWindow(dialog));
        display().Key(VK_TBACK);
    });
    CSignInDlg signIn;
    EXPECT_EQ(signIn.DoModal(g_hMainFrame), IDCANCEL);
    // Opened lists each page handed to the browser, in order.
    const std::vector<std::string> opened = Opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(platform::Utf8ToWide(opened[0]), Text(IDS_URL_SIGNIN_BUTTON));
    EXPECT_EQ(platform::Utf8ToWide(opened[1]), Text(IDS_URL_SIGNIN_FOOTER));
}

// Back and closing the window end About, sign-in and welcome with Cancel; the volume-up key
// closes nothing.
TEST_F(Dialogs, BackAndClosingCancelTheDialogs) {
    // Volume-up comes first, to show that key alone leaves the dialog open.
    const auto back = [this](HWND dialog) {
        display().Key(VK_F6);
        EXPECT_TRUE(IsWindow(dialog));
        display().Key(VK_TBACK);
    };
    const auto close = [this](HWND dialog) {
        PostMessage(dialog, WM_CLOSE, 0, 0);
        display().PumpUntilIdle();
    };
    // Each of the three dialogs is ended both ways, six dialogs in all.
    for (const auto& end : {std::function<void(HWND)>(back), std::function<void(HWND)>(close)}) {
        OnNextDialog(end);
        CAboutDlg about;
        EXPECT_EQ(about.DoModal(g_hMainFrame), IDCANCEL);
        OnNextDialog(end);
        CSignInDlg signIn;
        EXPECT_EQ(signIn.DoModal(g_hMainFrame), IDCANCEL);
        OnNextDialog(end);
        CWelcomeDlg welcome;
        EXPECT_EQ(welcome.DoModal(g_hMainFrame), IDCANCEL);
    }
    // The Back key's release did not reach the frame beneath either.
    EXPECT_EQ(DialogsShown(), 6);
}

TEST_F(Dialogs, PickerChoosesByTapAndKeepsItsSelectionOtherwise) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        int selection;
        bool chosen;
    };
    // Only the tap on a row counts as a choice; Back, Done and Cancel all return IDM_OPTIONS_DONE
    // and keep selection 2.
    const Case cases[] = {
        {"Back", [this](HWND) { display().Key(VK_TBACK); }, 2, false},
        {"volume-up, then Done",
         [this](HWND d) {
             display().Key(VK_F6);
             EXPECT_TRUE(IsWindow(d));
             display().Key(VK_TSOFT1);
         },
         2, false},
        {"Cancel command", [](HWND d) { SendMessage(d, WM_COMMAND, IDCANCEL, 0); }, 2, false},
        {"tap on the fourth row",
         [this](HWND d) { TapWindow(GetDlgItem(d, COptionPickerDlg::kFirstOptionId + 3)); }, 3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COptionPickerDlg picker;
        for (const wchar_t* option : {L"One", L"Two", L"Three", L"Four"}) {
            picker.AddOption(option);
        }
        picker.SetSelection(2);
        OnNextDialog([&](HWND dialog) {
            auto* row = picker.GetRow(2);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->IsChecked());
            // Rows are framed as one group: the first row rounds its top and the last its bottom.
            EXPECT_EQ(picker.GetRow(0)->GetFrameStyle(), FRAME_TOP);
            EXPECT_EQ(picker.GetRow(3)->GetFrameStyle(), FRAME_BOTTOM);
            c.act(dialog);
        });
        EXPECT_EQ(picker.DoModal(g_hMainFrame), static_cast<INT_PTR>(IDM_OPTIONS_DONE));
        EXPECT_EQ(picker.GetSelection(), c.selection);
        EXPECT_EQ(picker.ChoiceMade(), c.chosen);
        // The row at the resulting selection is checked whether or not a choice was made.
        EXPECT_EQ(picker.GetRow(c.selection)->IsChecked(), true);
    }
}

TEST_F(Dialogs, PickerWithOneOptionRoundsOnlyItsBottom) {
    COptionPickerDlg picker;
    picker.AddOption(L"Only");
    // The out-of-range selection reads back as 0 and leaves the only row unchecked.
    picker.SetSelection(5);  // no such row
    OnNextDialog([this](HWND) { display().Key(VK_TBACK); });
    picker.DoModal(g_hMainFrame);
    // A single row takes the bottom frame, not the top one.
    EXPECT_EQ(picker.GetRow(0)->GetFrameStyle(), FRAME_BOTTOM);
    EXPECT_EQ(picker.GetSelection(), 0);
    EXPECT_FALSE(picker.GetRow(0)->IsChecked());
}

class AboutDialog : public Dialogs {
protected:
    void SetUp() override {
        Dialogs::SetUp();
        // Points the update check's VersionUrl at /version/ver.txt on the shared test server.
        RegistrySetString(
            HKEY_CURRENT_USER, kServiceSettingsKey, L"VersionUrl",
            platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/version/ver.txt")).c_str());
    }
    void TearDown() override {
        tqtest::SharedStandin().Command("version TQQuillet_1.0.0.27.cab");
        Dialogs::TearDown();
    }

    // Taps the update link and waits for the answer.
    void CheckForUpdate(HWND dialog, CAboutDlg& about) {
        // The wait cursor is up while the request runs and down again once the answer arrives.
        TapWindow(GetDlgItem(dialog, CAboutDlg::kLinkId));
        EXPECT_TRUE(about.IsWaiting());
        EXPECT_GT(platform::WaitCursorCount(), 0);
        EXPECT_TRUE(PumpUntil([&] { return !about.IsWaiting(); }));
        EXPECT_EQ(platform::WaitCursorCount(), 0);
    }

    // Each test of this fixture runs as version 1.0.0.27.
    platform::ScopedVersionBlock version_{platform::VersionBlock{{1, 0, 0, 27}}};
};

TEST_F(AboutDialog, UpToDateNoConnectionAndGivenUp) {
    CAboutDlg about;
    OnNextDialog([&](HWND dialog) {
        CheckForUpdate(dialog, about);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, Text(IDS_UP_TO_DATE));

        // Without a connection the check fails at once: a box appears and no wait is left running.
        SetConnected(false);
        TapWindow(GetDlgItem(dialog, CAboutDlg::kLinkId));
        SetConnected(true);
        ASSERT_EQ(Boxes().size(), 2u);
        EXPECT_EQ(Boxes()[1].text, Text(IDS_NO_CONNECTION));
        EXPECT_FALSE(about.IsWaiting());

        // A REQUEST_GAVE_UP result is also reported as no connection, and the dialog stays open.
        PostMessage(dialog, WM_UPDATE_CHECK_RESULT, REQUEST_GAVE_UP, 0);
        display().PumpUntilIdle();
        ASSERT_EQ(Boxes().size(), 3u);
        EXPECT_EQ(Boxes()[2].text, Text(IDS_NO_CONNECTION));
        EXPECT_TRUE(IsWindow(dialog));
        display().Key(VK_TSOFT1);  // "Back"
    });
    EXPECT_EQ(about.DoModal(g_hMainFrame), static_cast<INT_PTR>(IDM_BACK));
    // None of these outcomes ends the program.
    EXPECT_FALSE(display().QuitReceived());
}

TEST_F(AboutDialog, NewerVersionOpensItsPageAndEndsTheProgram) {
    ASSERT_TRUE(tqtest::SharedStandin().Command("version TQQuillet_1.0.0.100.cab"));
    CAboutDlg about;
    OnNextDialog([&](HWND dialog) {
        CheckForUpdate(dialog, about);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, Text(IDS_UPDATE_REQUIRED));
        EXPECT_TRUE(display().QuitReceived());
        ASSERT_EQ(Opened().size(), 1u);
        EXPECT_NE(Opened()[0].find("TQQuillet_1.0.0.100.cab"), std::string::npos);
        EndDialog(dialog, IDCANCEL);
    });
    about.DoModal(g_hMainFrame);
}

// Upright and turned, the logo is painted whole and clear of the update link under it.
TEST_F(Dialogs, AboutLogoStaysClearOfTheLinkUprightAndTurned) {
    CAboutDlg about;
    OnNextDialog([&](HWND dialog) {
        // Two passes with a rotation after each, so the logo is measured both upright and turned.
        for (int turn = 0; turn < 2; ++turn) {
            RECT client, link;
            GetClientRect(dialog, &client);
            GetWindowRect(GetDlgItem(dialog, CAboutDlg::kLinkId), &link);
            // Maps the link's screen rectangle into the dialog's client coordinates, the space in
            // which LogoRect is given.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&link), 2);
            const RECT logo = about.LogoRect(client);
            RECT overlap;
            EXPECT_GT(logo.bottom - logo.top, ScaleY(20)) << "turn " << turn;
            EXPECT_GE(logo.top, client.top) << "turn " << turn;
            EXPECT_FALSE(IntersectRect(&overlap, &logo, &link)) << "turn " << turn;
            // The logo's top half shows on the screen (the picture is not white there).
            POINT corner{logo.left, logo.top};
            ClientToScreen(dialog, &corner);
            display().PumpUntilIdle();
            int painted = 0;
            // Samples every eighth pixel across the logo's top half and counts those that are not
            // white.
            for (int y = 0; y < (logo.bottom - logo.top) / 2; y += 8) {
                for (int x = 0; x < logo.right - logo.left; x += 8) {
                    painted += display().PixelAt(corner.x + x, corner.y + y) != RGB(255, 255, 255);
                }
            }
            // Needs more than one painted sample per 1024 pixels of area: a 200 by 100 logo needs
            // over 19 of its 175 samples.
            EXPECT_GT(painted, (logo.right - logo.left) * (logo.bottom - logo.top) / 1024)
                << "turn " << turn;
            platform::RotateScreen();
            display().PumpUntilIdle();
        }
        display().Key(VK_TSOFT1);  // "Back"
    });
    EXPECT_EQ(about.DoModal(g_hMainFrame), static_cast<INT_PTR>(IDM_BACK));
}

// The welcome dialog's two choices, as the library and settings views run them.
TEST_F(Dialogs, WelcomeCreatesAnAccountOrSignsIn) {
    // Create account opens its page and returns that command as the dialog's result.
    OnNextDialog(
        [this](HWND dialog) { TapWindow(GetDlgItem(dialog, IDC_WELCOME_CREATE_ACCOUNT)); });
    EXPECT_EQ(RunWelcome(g_hMainFrame), static_cast<INT_PTR>(IDC_WELCOME_CREATE_ACCOUNT));
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(platform::Utf8ToWide(Opened()[0]), Text(IDS_URL_CREATE_ACCOUNT));

    // Two handlers are queued: the welcome tap opens the sign-in dialog, which the second handler
    // fills in.
    OnNextDialog([this](HWND dialog) { TapWindow(GetDlgItem(dialog, IDC_WELCOME_SIGN_IN)); });
    OnNextDialog([this](HWND dialog) {
        TypeInto(dialog, CSignInDlg::kEmailEditId, CSignInDlg::kEmailLinkId, L"demo@example.com");
        TypeInto(dialog, CSignInDlg::kPasswordEditId, CSignInDlg::kPasswordLinkId, L"quillet");
        PressSignIn();
    });
    EXPECT_EQ(RunWelcome(g_hMainFrame), static_cast<INT_PTR>(IDC_SIGNIN_OK));
    TQServer* server = TQServer::GetInstance();
    // Sign-in starts a sync that may already be queued, running or showing a busy status, so any
    // of the three passes, waiting up to 2000 for the status.
    EXPECT_TRUE(server->IsSyncQueued() || server->IsSyncing() ||
                PumpUntil([&] { return Frame().GetStatus() != BUSY_NONE; }, 2000));

    OnNextDialog([this](HWND) { display().Key(VK_TSOFT1); });  // "Later"
    // Later, on the left soft key, returns IDM_CANCEL.
    EXPECT_EQ(RunWelcome(g_hMainFrame), static_cast<INT_PTR>(IDM_CANCEL));
}

// A rotation resizes an open dialog to the new work area, and its column with it.
TEST_F(Dialogs, RotationResizesAnOpenDialog) {
    OnNextDialog([this](HWND dialog) {
        RECT before;
        GetWindowRect(dialog, &before);
        platform::RotateScreen();
        display().PumpUntilIdle();
        RECT after, work;
        GetWindowRect(dialog, &after);
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        // The dialog takes the new work area's width and its height less the menu bar.
        EXPECT_NE(after.right - after.left, before.right - before.left);
        EXPECT_EQ(after.right - after.left, work.right - work.left);
        EXPECT_EQ(after.bottom - after.top, work.bottom - work.top - g_nMenuBarHeight);
        RECT button;
        GetWindowRect(GetDlgItem(dialog, IDC_WELCOME_SIGN_IN), &button);
        // The button spans the column less ScaleX(4).
        EXPECT_EQ(button.right - button.left, (after.right - after.left) - ScaleX(4));
        // Turns the screen back before closing, so it is upright again.
        platform::RotateScreen();
        display().Key(VK_TBACK);
    });
    CWelcomeDlg welcome;
    EXPECT_EQ(welcome.DoModal(g_hMainFrame), IDCANCEL);
}

}  // namespace
}  // namespace shelltest
