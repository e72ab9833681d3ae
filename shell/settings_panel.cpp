/*
 * Builds the reader settings panel from the static table kItems, where each row gives a button
 * kind, frame style, first visibility and, for list or on/off settings, pointers to ReaderSettings
 * getters and setters. OnCreate makes one button per row in table order, labels it and shows the
 * stored value, and Layout then stacks the visible buttons and sets the scroll range. A WM_COMMAND
 * is routed through the same table to the account, about, picker or toggle handler. Each handler
 * writes ReaderSettings and then makes the button show what was stored, with a full disk reported
 * through a message box.
 */
#include "shell/settings_panel.h"

#include "controls/button_kinds.h"
#include "controls/drawing.h"
#include "controls/frame_cache.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "host/reader_settings.h"
#include "platform/shellui/reflection.h"
#include "platform/win/win.h"
#include "server/account_service.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "shell/about_dlg.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/full_screen_dlg_helper.h"
#include "shell/main_frame.h"
#include "shell/option_picker_dlg.h"
#include "shell/res_string_box.h"
#include "shell/resource_ids.h"
#include "shell/sign_in_dlg.h"
#include "shell/welcome_dlg.h"

namespace {

// Picks the button class in MakeButton; only Icon buttons get an image, the chevron.
enum class ItemKind { Plain, Value, Toggle, Icon };

// A list setting: how many options it offers and how it reads, writes and names them.
struct PickerSetting {
    // The picker lists values 0 to options - 1, and OnPicker counts only these as offered.
    int options;
    int (ReaderSettings::*get)();
    HRESULT (ReaderSettings::*set)(int);
    // Maps a value to its label's resource id; ShowPickerValue treats 0 as no label.
    UINT (*labelId)(int);
};

// An on/off setting.
struct ToggleSetting {
    bool (ReaderSettings::*get)();
    HRESULT (ReaderSettings::*set)(bool);
};

// One panel row; OnCreate and WM_COMMAND look at picker before toggle, and rows with neither
// (account, themes, about) are handled by id or only show a value.
struct Item {
    UINT id;
    ItemKind kind;
    // Hidden rows are still created and filled; only OnCreate's last pass hides them.
    int frameStyle;  // -1: the button's own
    bool shown;
    const PickerSetting* picker;
    const ToggleSetting* toggle;
};

// Font offers all nine faces its labels name, the publisher's default included.
constexpr PickerSetting kFont{9, &ReaderSettings::GetFont, &ReaderSettings::SetFont,
                              &ReaderSettings::GetFontLabelId};
constexpr PickerSetting kFontSize{6, &ReaderSettings::GetFontSize, &ReaderSettings::SetFontSize,
                                  &ReaderSettings::GetFontSizeLabelId};
constexpr PickerSetting kLineSpacing{4, &ReaderSettings::GetLineSpacing,
                                     &ReaderSettings::SetLineSpacing,
                                     &ReaderSettings::GetLineSpacingLabelId};
constexpr PickerSetting kMargins{6, &ReaderSettings::GetMargins, &ReaderSettings::SetMargins,
                                 &ReaderSettings::GetMarginsLabelId};
constexpr PickerSetting kOrientation{5, &ReaderSettings::GetOrientation,
                                     &ReaderSettings::SetOrientation,
                                     &ReaderSettings::GetOrientationLabelId};
constexpr PickerSetting kPageTurnGesture{4, &ReaderSettings::GetPageTurnGesture,
                                         &ReaderSettings::SetPageTurnGesture,
                                         &ReaderSettings::GetPageTurnGestureLabelId};
constexpr PickerSetting kWhenSelectingText{7, &ReaderSettings::GetWhenSelectingText,
                                           &ReaderSettings::SetWhenSelectingText,
                                           &ReaderSettings::GetWhenSelectingTextLabelId};

constexpr ToggleSetting kJustification{&ReaderSettings::GetJustification,
                                       &ReaderSettings::SetJustification};
constexpr ToggleSetting kNightTheme{&ReaderSettings::GetUseNightTheme,
                                    &ReaderSettings::SetUseNightTheme};
constexpr ToggleSetting kAnimatePageTurn{&ReaderSettings::GetAnimatePageTurn,
                                         &ReaderSettings::SetAnimatePageTurn};
constexpr ToggleSetting kAlwaysShowStatusBar{&ReaderSettings::GetAlwaysShowStatusBar,
                                             &ReaderSettings::SetAlwaysShowStatusBar};

// Top to bottom; item i has id 9001 + i and label 2026 + i.
constexpr Item kItems[CSettingsPanel::kItemCount] = {
    {IDC_SETTING_ACCOUNT, ItemKind::Plain, FRAME_ALL, true, nullptr, nullptr},
    {IDC_SETTING_FONT, ItemKind::Value, -1, false, &kFont, nullptr},
    {IDC_SETTING_FONT_SIZE, ItemKind::Value, FRAME_TOP, true, &kFontSize, nullptr},
    {IDC_SETTING_LINE_SPACING, ItemKind::Value, 0, true, &kLineSpacing, nullptr},
    {IDC_SETTING_MARGINS, ItemKind::Value, FRAME_BOTTOM, true, &kMargins, nullptr},
    {IDC_SETTING_JUSTIFICATION, ItemKind::Toggle, -1, false, nullptr, &kJustification},
    {IDC_SETTING_NIGHT_THEME, ItemKind::Toggle, -1, false, nullptr, &kNightTheme},
    {IDC_SETTING_DAY_THEME_NAME, ItemKind::Value, -1, false, nullptr, nullptr},
    {IDC_SETTING_NIGHT_THEME_NAME, ItemKind::Value, -1, false, nullptr, nullptr},
    {IDC_SETTING_ORIENTATION, ItemKind::Value, -1, false, &kOrientation, nullptr},
    {IDC_SETTING_PAGE_TURN_GESTURE, ItemKind::Value, FRAME_TOP, true, &kPageTurnGesture, nullptr},
    {IDC_SETTING_ANIMATE_PAGE_TURN, ItemKind::Toggle, FRAME_BOTTOM, true, nullptr,
     &kAnimatePageTurn},
    {IDC_SETTING_ALWAYS_SHOW_STATUS_BAR, ItemKind::Toggle, -1, false, nullptr,
     &kAlwaysShowStatusBar},
    {IDC_SETTING_WHEN_SELECTING_TEXT, ItemKind::Value, -1, false, &kWhenSelectingText, nullptr},
    {IDC_SETTING_ABOUT, ItemKind::Icon, FRAME_ALL, true, nullptr, nullptr},
};

// Maps a control id to its row by offset from IDC_SETTING_ACCOUNT, so 9003 gives kItems[2], the
// font size; ids outside the table give nullptr.
const Item* FindItem(UINT id) {
    if (id < IDC_SETTING_ACCOUNT || id >= IDC_SETTING_ACCOUNT + CSettingsPanel::kItemCount) {
        return nullptr;
    }
    return &kItems[id - IDC_SETTING_ACCOUNT];
}

// Icon breaks out of the switch to the code below it, which is also reached by any kind not
// listed.
std::unique_ptr<CImageButton> MakeButton(ItemKind kind) {
    switch (kind) {
        case ItemKind::Plain:
            return std::make_unique<CPlainButton>();
        case ItemKind::Value:
            return std::make_unique<CValueButton>();
        case ItemKind::Toggle:
            return std::make_unique<CToggleButton>();
        case ItemKind::Icon:
            break;
    }
    auto icon = std::make_unique<CIconButton>();
    icon->SetImageId(IDB_CHEVRON);
    return icon;
}

// The theme name shown for a day or night theme of that name.
std::wstring ThemeDisplayName(const std::wstring& themeName) {
    // Loads the named theme and returns the name the theme carries, not the name it was looked up
    // by.
    Theme theme;
    ReaderSettings::GetInstance()->LoadTheme(theme, themeName.c_str());
    return theme.ThemeName;
}

}  // namespace

// ReleaseButtonCaches runs while m_items still holds the buttons; the panel window goes last.
CSettingsPanel::~CSettingsPanel() {
    ReleaseButtonCaches();
    m_items.clear();
    DestroyWindow();
}

// Indexes m_items by the same offset as kItems, which holds only because OnCreate pushes the
// buttons in table order; it needs OnCreate to have run.
CImageButton* CSettingsPanel::GetItem(UINT id) const {
    const Item* item = FindItem(id);
    return item ? m_items[id - IDC_SETTING_ACCOUNT].get() : nullptr;
}

// Buttons start at zero size, since Layout places them on WM_SIZE; a row's label is
// IDS_SETTING_LABELS plus its offset, so margins (9005) gets 2030.
LRESULT CSettingsPanel::OnCreate(HWND hwnd) {
    for (const Item& item : kItems) {
        std::unique_ptr<CImageButton> button = MakeButton(item.kind);
        button->Create(hwnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE, 0, item.id);
        CResString label(IDS_SETTING_LABELS + (item.id - IDC_SETTING_ACCOUNT));
        SetWindowText(*button, label);
        if (item.frameStyle >= 0) {
            button->SetFrameStyle(item.frameStyle);
        }
        m_items.push_back(std::move(button));
    }
    // A second pass, because GetItem needs every button to exist before values are filled in.
    ReaderSettings* settings = ReaderSettings::GetInstance();
    for (const Item& item : kItems) {
        if (item.picker) {
            ShowPickerValue(item.id);
        } else if (item.toggle) {
            static_cast<CToggleButton*>(GetItem(item.id))
                ->SetChecked((settings->*item.toggle->get)());
        }
    }
    // The theme rows have no picker, so their values come from the active theme names, shown by
    // display name.
    std::wstring day, night;
    settings->GetActiveDayTheme(day);
    settings->GetActiveNightTheme(night);
    static_cast<CValueButton*>(GetItem(IDC_SETTING_DAY_THEME_NAME))
        ->SetValue(ThemeDisplayName(day).c_str());
    static_cast<CValueButton*>(GetItem(IDC_SETTING_NIGHT_THEME_NAME))
        ->SetValue(ThemeDisplayName(night).c_str());
    // Hiding comes last, so hidden rows still hold current values if they are shown later.
    for (const Item& item : kItems) {
        if (!item.shown) {
            ShowWindow(*GetItem(item.id), SW_HIDE);
        }
    }
    return 0;
}

// Only for rows with a picker, since FindItem(id)->picker is dereferenced without a check.
void CSettingsPanel::ShowPickerValue(UINT id) {
    const PickerSetting& picker = *FindItem(id)->picker;
    const int value = (ReaderSettings::GetInstance()->*picker.get)();
    // A stored value the setting does not offer has no label: the value shows empty.
    const UINT labelId = picker.labelId(value);
    CResString label(labelId);
    static_cast<CValueButton*>(GetItem(id))->SetValue(labelId != 0 ? label.Text() : L"");
}

// Does nothing while the client area is empty; once it has a size, Layout runs again on each
// WM_SIZE.
void CSettingsPanel::Layout() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (IsRectEmpty(&client)) {
        return;
    }
    ReleaseButtonCaches();
    const int x = ScaleX(2);
    int y = ScaleY(2);
    for (const Item& item : kItems) {
        HWND button = *GetItem(item.id);
        // The item's own visibility: the panel itself may not be shown yet.
        if (!(GetWindowLong(button, GWL_STYLE) & WS_VISIBLE)) {
            continue;
        }
        // Each button is 30 scaled units tall, but y advances by 29, so neighbouring frames
        // overlap by one unit.
        SetWindowPos(button, nullptr, x, y, client.right - ScaleX(4), ScaleY(30), SWP_NOZORDER);
        y += ScaleY(29);
        // Gaps close the groups: the account, the page's look, page turning.
        if (item.id == IDC_SETTING_ACCOUNT || item.id == IDC_SETTING_MARGINS ||
            item.id == IDC_SETTING_ANIMATE_PAGE_TURN) {
            // Example in unscaled units: the account row sits at y 2, and the next row at 2 + 29 +
            // 5 = 36.
            y += ScaleY(5);
        }
    }
    // The content height (the last y plus a margin) against the visible height sets how far the
    // panel scrolls.
    m_scroller.SetRange(m_hWnd, y + ScaleY(5), client.bottom);
}

LRESULT CSettingsPanel::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, kPanelBackground);
    // A nonzero result tells Windows the background has been erased.
    return 1;
}

namespace {

// Whether a setting was written; a full disk is told to the user (other failures stay quiet,
// as they always were).
bool SettingStored(HRESULT written) {
    // Only ERROR_DISK_FULL is shown to the user; the caller gets success or failure as a bool.
    if (written == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) {
        ShowResStringBox(GetActiveWindow(), IDS_NO_SPACE_LEFT, MB_OK);
    }
    return SUCCEEDED(written);
}

}  // namespace

// Ignores ids with no button and buttons whose kind is not 3; the check flips first and flips back
// if the write fails, so it always matches what was stored.
void CSettingsPanel::OnToggle(UINT id) {
    CImageButton* button = GetItem(id);
    if (!button || button->GetKind() != 3) {
        return;
    }
    auto* toggle = static_cast<CToggleButton*>(button);
    const bool checked = !toggle->IsChecked();
    toggle->SetChecked(checked);
    if (!SettingStored((ReaderSettings::GetInstance()->*FindItem(id)->toggle->set)(checked))) {
        toggle->SetChecked(!checked);
    }
}

// Fills the picker with every offered value's label and preselects the stored value.
void CSettingsPanel::OnPicker(UINT id) {
    const PickerSetting& setting = *FindItem(id)->picker;
    ReaderSettings* settings = ReaderSettings::GetInstance();
    COptionPickerDlg picker;
    for (int i = 0; i < setting.options; ++i) {
        const CResString label(setting.labelId(i));
        picker.AddOption(static_cast<const wchar_t*>(label));
    }
    const int current = (settings->*setting.get)();
    picker.SetSelection(current);
    picker.DoModal(GetActiveWindow());
    // The choice is written whichever way the picker closed, unless the stored value is one
    // the picker does not offer and nothing was chosen: the picker's selection is then only
    // its first row, and the stored value stays.
    const bool offered = current >= 0 && current < setting.options;
    // Example: with 6 font sizes and a stored 7, closing the picker without choosing writes
    // nothing and 7 stays.
    if (offered || picker.ChoiceMade()) {
        SettingStored((settings->*setting.set)(picker.GetSelection()));
    }
    // Reads back the stored value, so a failed write leaves the old label shown.
    ShowPickerValue(id);
}

void CSettingsPanel::OnAbout() {
    CAboutDlg about;
    about.DoModal(GetActiveWindow());
}

void CSettingsPanel::OnAccount() {
    // A nonzero answer to WM_QUERY_BUSY from the main frame stops the account flow; with no main
    // frame the question is skipped.
    if (g_hMainFrame && SendMessage(g_hMainFrame, WM_QUERY_BUSY, 0, 0) != 0) {
        return;
    }
    // With no stored email there is no account to manage, so the welcome flow runs instead.
    if (AccountService::getEmail().empty()) {
        RunWelcome(GetActiveWindow());
        return;
    }
    CSignInDlg account;
    account.SetAccountMode(true);
    const INT_PTR result = account.DoModal(GetActiveWindow());
    if (result == IDM_SIGN_OUT) {
        CResString question(IDS_CONFIRM_SIGN_OUT);
        if (MessageBox(m_hWnd, question, L"", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        // Sign-out signs out of the server, clears the book being read, then deletes the stored
        // login.
        TQServer::GetInstance()->SignOut();
        AppState::GetInstance()->SetReadingEan(AppState::kNoBook);
        DeleteLoginCredentials();
    } else if (result == IDC_SIGNIN_OK) {
        // A new sign-in queues a synchronisation reported to the main frame.
        TQServer::GetInstance()->QueueSync(g_hMainFrame);
    }
}

// Handled messages return true with result 0 unless set; WM_SETFOCUS is swallowed, and everything
// else, including WM_COMMAND for ids outside the table, goes to ReflectNotifications.
bool CSettingsPanel::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            result = OnCreate(hwnd);
            return true;
        case WM_SIZE:
            Layout();
            return true;
        case WM_SETFOCUS:
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_VSCROLL:
            m_scroller.OnVScroll(hwnd, wParam);
            return true;
        case WM_PAN_SCROLL:
            m_scroller.OnPanAnimate(hwnd, wParam, lParam);
            return true;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            const Item* item = FindItem(id);
            if (!item) {
                break;
            }
            // Account and about are matched by id first, since neither has a picker or toggle; the
            // theme rows match nothing yet still return true.
            if (id == IDC_SETTING_ACCOUNT) {
                OnAccount();
            } else if (id == IDC_SETTING_ABOUT) {
                OnAbout();
            } else if (item->picker) {
                OnPicker(id);
            } else if (item->toggle) {
                OnToggle(id);
            }
            return true;
        }
        default:
            break;
    }
    return ReflectNotifications(hwnd, msg, wParam, lParam, &result);
}
