// (J7) The settings view on the running program, signed in with the demo account: every
// picker writes its value and shows its label, the toggles, About, sign-out, Back and a
// rotation. The settings are read back from the registry through ReaderSettings.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/button_kinds.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "host/reader_settings.h"
#include "platform/registry/registry.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/win.h"
#include "server/account_service.h"
#include "server/service_endpoints.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/main_frame.h"
#include "shell/option_picker_dlg.h"
#include "shell/resource_ids.h"
#include "shell/settings_view.h"
#include "shell/sign_in_dlg.h"
#include "tests/shell/shell_journey.h"

namespace shelltest {
namespace {

std::wstring Text(UINT id) {
    return std::wstring(CResString(id));
}

class SettingsJourney : public ShellJourney {
protected:
    // Signed in as an earlier run would have left it, the first sync over, the settings tab
    // tapped from the library.
    void SetUp() override {
        ShellJourney::SetUp();
        SignInDemoAccount();
        ASSERT_EQ(SaveLoginCredentials(L"demo@example.com", L"quillet"), LoginSaveResult::Saved);
        StartProgram();
        PassSplash();
        WaitUntilIdle();
        RECT tabs;
        GetWindowRect(Frame().TabBar(), &tabs);
        display().Tap(tabs.right - (tabs.right - tabs.left) / 8, (tabs.top + tabs.bottom) / 2);
        ASSERT_EQ(Frame().GetViewId(), VIEW_SETTINGS);
    }

    void WaitUntilIdle() {
        TQServer* server = TQServer::GetInstance();
        ASSERT_TRUE(PumpUntil([&] {
            return Frame().GetStatus() == BUSY_NONE && !server->HasPendingRequests() &&
                   !server->IsSyncing();
        }));
    }

    CSettingsPanel& Panel() { return *static_cast<CViewSettings*>(Frame().GetView())->GetPanel(); }
    HWND Item(UINT id) { return Panel().GetItem(id)->hwnd(); }
    const std::wstring& ValueShown(UINT id) {
        return static_cast<CValueButton*>(Panel().GetItem(id))->GetValue();
    }
    // A shown item is tapped; a hidden one gets the command its tap would send.
    void Activate(UINT id) {
        if (IsWindowVisible(Item(id))) {
            TapWindow(Item(id));
        } else {
            SendMessage(Panel(), WM_COMMAND, id, 0);
            display().PumpUntilIdle();
        }
    }
};

TEST_F(SettingsJourney, ShowsSevenItemsInFourGroups) {
    const UINT shown[] = {
        IDC_SETTING_ACCOUNT, IDC_SETTING_FONT_SIZE,         IDC_SETTING_LINE_SPACING,
        IDC_SETTING_MARGINS, IDC_SETTING_PAGE_TURN_GESTURE, IDC_SETTING_ANIMATE_PAGE_TURN,
        IDC_SETTING_ABOUT};
    int expectedTop = ScaleY(2);
    RECT panel;
    GetWindowRect(Panel(), &panel);
    for (UINT id : shown) {
        SCOPED_TRACE(id);
        RECT rect;
        GetWindowRect(Item(id), &rect);
        EXPECT_TRUE(IsWindowVisible(Item(id)));
        EXPECT_EQ(rect.top - panel.top, expectedTop);
        EXPECT_EQ(rect.bottom - rect.top, ScaleY(30));
        expectedTop += ScaleY(29);
        if (id == IDC_SETTING_ACCOUNT || id == IDC_SETTING_MARGINS ||
            id == IDC_SETTING_ANIMATE_PAGE_TURN) {
            expectedTop += ScaleY(5);
        }
    }
    for (UINT id :
         {IDC_SETTING_FONT, IDC_SETTING_JUSTIFICATION, IDC_SETTING_NIGHT_THEME,
          IDC_SETTING_DAY_THEME_NAME, IDC_SETTING_NIGHT_THEME_NAME, IDC_SETTING_ORIENTATION,
          IDC_SETTING_ALWAYS_SHOW_STATUS_BAR, IDC_SETTING_WHEN_SELECTING_TEXT}) {
        EXPECT_FALSE(IsWindowVisible(Item(id))) << id;
    }
}

// Each picker offers its setting's options, writes the tapped one at once and shows its label.
TEST_F(SettingsJourney, EveryPickerWritesItsValueAndShowsItsLabel) {
    struct Picker {
        UINT id;
        int options;
        int (ReaderSettings::*get)();
        UINT (*labelId)(int);
    };
    const Picker pickers[] = {
        {IDC_SETTING_FONT, 9, &ReaderSettings::GetFont, &ReaderSettings::GetFontLabelId},
        {IDC_SETTING_FONT_SIZE, 6, &ReaderSettings::GetFontSize,
         &ReaderSettings::GetFontSizeLabelId},
        {IDC_SETTING_LINE_SPACING, 4, &ReaderSettings::GetLineSpacing,
         &ReaderSettings::GetLineSpacingLabelId},
        {IDC_SETTING_MARGINS, 6, &ReaderSettings::GetMargins, &ReaderSettings::GetMarginsLabelId},
        {IDC_SETTING_ORIENTATION, 5, &ReaderSettings::GetOrientation,
         &ReaderSettings::GetOrientationLabelId},
        {IDC_SETTING_PAGE_TURN_GESTURE, 4, &ReaderSettings::GetPageTurnGesture,
         &ReaderSettings::GetPageTurnGestureLabelId},
        {IDC_SETTING_WHEN_SELECTING_TEXT, 7, &ReaderSettings::GetWhenSelectingText,
         &ReaderSettings::GetWhenSelectingTextLabelId},
    };
    ReaderSettings* settings = ReaderSettings::GetInstance();
    for (const Picker& p : pickers) {
        SCOPED_TRACE(p.id);
        const int before = (settings->*p.get)();
        const int choice = p.options - 1 == before ? 0 : p.options - 1;
        OnNextDialog([&](HWND dialog) {
            // The last row exists and no row after it.
            EXPECT_NE(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId + p.options - 1),
                      nullptr);
            EXPECT_EQ(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId + p.options), nullptr);
            wchar_t label[256] = {};
            GetWindowText(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId + choice), label,
                          256);
            EXPECT_EQ(label, Text(p.labelId(choice)));
            TapWindow(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId + choice));
        });
        Activate(p.id);
        EXPECT_EQ((settings->*p.get)(), choice);
        EXPECT_EQ(ValueShown(p.id), Text(p.labelId(choice)));

        // Closed without a choice: the value stays (and is written again).
        OnNextDialog([this](HWND) { display().Key(VK_TBACK); });
        Activate(p.id);
        EXPECT_EQ((settings->*p.get)(), choice);
    }
}

// A stored value the picker does not offer is kept when the picker closes without a choice.
TEST_F(SettingsJourney, ValueOutsideThePickersOptionsIsKept) {
    ReaderSettings* settings = ReaderSettings::GetInstance();
    settings->SetFontSize(7);
    // The view reads the settings anew when it is made again.
    Frame().SwitchView(VIEW_LIBRARY);
    Frame().SwitchView(VIEW_SETTINGS);
    display().PumpUntilIdle();
    EXPECT_EQ(ValueShown(IDC_SETTING_FONT_SIZE), L"");
    OnNextDialog([this](HWND) { display().Key(VK_TBACK); });
    TapWindow(Item(IDC_SETTING_FONT_SIZE));
    EXPECT_EQ(settings->GetFontSize(), 7);

    OnNextDialog(
        [this](HWND dialog) { TapWindow(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId)); });
    TapWindow(Item(IDC_SETTING_FONT_SIZE));
    EXPECT_EQ(settings->GetFontSize(), 0);
    EXPECT_EQ(ValueShown(IDC_SETTING_FONT_SIZE), Text(IDS_FONT_SIZES));
}

TEST_F(SettingsJourney, TogglesFlipAndWriteTheirSetting) {
    ReaderSettings* settings = ReaderSettings::GetInstance();
    struct Toggle {
        UINT id;
        bool (ReaderSettings::*get)();
    };
    for (const Toggle& t :
         {Toggle{IDC_SETTING_ANIMATE_PAGE_TURN, &ReaderSettings::GetAnimatePageTurn},
          Toggle{IDC_SETTING_JUSTIFICATION, &ReaderSettings::GetJustification},
          Toggle{IDC_SETTING_NIGHT_THEME, &ReaderSettings::GetUseNightTheme},
          Toggle{IDC_SETTING_ALWAYS_SHOW_STATUS_BAR, &ReaderSettings::GetAlwaysShowStatusBar}}) {
        SCOPED_TRACE(t.id);
        auto* toggle = static_cast<CToggleButton*>(Panel().GetItem(t.id));
        const bool before = (settings->*t.get)();
        EXPECT_EQ(toggle->IsChecked(), before);
        Activate(t.id);
        EXPECT_EQ((settings->*t.get)(), !before);
        EXPECT_EQ(toggle->IsChecked(), !before);
        Activate(t.id);
        EXPECT_EQ((settings->*t.get)(), before);
    }
    EXPECT_EQ(DialogsShown(), 0);
}

TEST_F(SettingsJourney, AboutOpensAndBackReturnsToTheLibrary) {
    OnNextDialog([this](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, 106), nullptr);
        display().Key(VK_TSOFT1);  // "Back"
    });
    TapWindow(Item(IDC_SETTING_ABOUT));
    EXPECT_EQ(DialogsShown(), 1);
    EXPECT_EQ(Frame().GetViewId(), VIEW_SETTINGS);
    display().Key(VK_TSOFT1);  // the view's "Back"
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

// Sign-out from the account dialog, confirmed: the account, the stored login and the book
// being read are gone. Then the account item offers the welcome dialog.
TEST_F(SettingsJourney, SignOutForgetsTheAccountAndTheBookBeingRead) {
    ASSERT_TRUE(AppState::GetInstance()->SetReadingEan("9780000000001"));
    // Not confirmed: nothing changes.
    OnNextDialog([this](HWND) { display().Key(VK_TSOFT1); });  // "Sign out"
    AnswerNextBox(IDNO);
    TapWindow(Item(IDC_SETTING_ACCOUNT));
    EXPECT_EQ(AccountService::getEmail(), "demo@example.com");

    OnNextDialog([this](HWND dialog) {
        wchar_t email[256] = {};
        GetWindowText(GetDlgItem(dialog, CSignInDlg::kEmailEditId), email, 256);
        EXPECT_STREQ(email, L"demo@example.com");
        display().Key(VK_TSOFT1);
    });
    AnswerNextBox(IDYES);
    TapWindow(Item(IDC_SETTING_ACCOUNT));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, Text(IDS_CONFIRM_SIGN_OUT));
    EXPECT_EQ(Boxes()[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(AccountService::getEmail(), "");
    EXPECT_FALSE(TQServer::GetInstance()->IsLoggedIn());
    std::wstring email, password;
    EXPECT_FALSE(LoadLoginCredentials(email, password));
    EXPECT_EQ(AppState::GetInstance()->readingEan(), "0");
    wchar_t stored[64] = {};
    RegistryGetString(HKEY_CURRENT_USER, kServiceSettingsKey, L"CurrentlyReading", stored, 64);
    EXPECT_STREQ(stored, L"0");

    OnNextDialog([this](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, IDC_WELCOME_SIGN_IN), nullptr);
        display().Key(VK_TSOFT1);  // "Later"
    });
    TapWindow(Item(IDC_SETTING_ACCOUNT));
    EXPECT_EQ(DialogsShown(), 3);
}

// While the frame is busy the account item does nothing.
TEST_F(SettingsJourney, AccountItemWaitsWhileTheFrameIsBusy) {
    SendMessage(g_hMainFrame, WM_SHOW_STATUS, BUSY_SYNCING, 0);
    ASSERT_NE(SendMessage(g_hMainFrame, WM_QUERY_BUSY, 0, 0), 0);
    TapWindow(Item(IDC_SETTING_ACCOUNT));
    EXPECT_EQ(DialogsShown(), 0);
    SendMessage(g_hMainFrame, WM_SHOW_STATUS, BUSY_NONE, 0);
}

// A rotation resizes the frame, the settings column and an open picker.
TEST_F(SettingsJourney, RotationResizesFrameColumnAndOpenDialog) {
    RECT before;
    GetWindowRect(Frame(), &before);
    platform::RotateScreen();
    display().PumpUntilIdle();
    RECT frame, panel, item, column;
    GetWindowRect(Frame(), &frame);
    GetWindowRect(Panel(), &panel);
    // The column is narrower than the panel when its scroll bar shows.
    GetClientRect(Panel(), &column);
    GetWindowRect(Item(IDC_SETTING_ABOUT), &item);
    EXPECT_NE(frame.right - frame.left, before.right - before.left);
    EXPECT_EQ(frame.right - frame.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(panel.right - panel.left, frame.right - frame.left);
    EXPECT_EQ(item.right - item.left, column.right - ScaleX(4));

    OnNextDialog([this](HWND dialog) {
        RECT opened;
        GetWindowRect(dialog, &opened);
        platform::RotateScreen();
        display().PumpUntilIdle();
        RECT turned, row;
        GetWindowRect(dialog, &turned);
        EXPECT_EQ(turned.right - turned.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_NE(turned.right - turned.left, opened.right - opened.left);
        GetWindowRect(GetDlgItem(dialog, COptionPickerDlg::kFirstOptionId), &row);
        EXPECT_EQ(row.right - row.left, (turned.right - turned.left) - ScaleX(4));
        display().Key(VK_TBACK);
    });
    TapWindow(Item(IDC_SETTING_MARGINS));
    GetWindowRect(Panel(), &panel);
    EXPECT_EQ(panel.right - panel.left, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
}  // namespace shelltest
