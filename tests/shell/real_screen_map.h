#pragma once

// Where things are on the program's 480x800 screen, for tests that drive the real window with
// real input: the status band is 52 pixels high, the tab bar runs from 52 to 116, the soft-key
// bar from 748 to the bottom, and full-screen dialogs fill 52 to 748. Each point is the middle of
// its control as the layout of its screen places it.

#include <cstdint>

#include "tests/shell/real_program.h"

namespace uitest {

struct Point {
    int x, y;
};

inline constexpr Point kTabLibrary{60, 84};
inline constexpr Point kTabReader{180, 84};
inline constexpr Point kTabSettings{420, 84};
// The welcome dialog's "Sign in" button.
inline constexpr Point kWelcomeSignIn{240, 300};
// The sign-in dialog's e-mail and password boxes.
inline constexpr Point kSignInEmail{240, 125};
inline constexpr Point kSignInPassword{240, 189};
// Settings items.
inline constexpr Point kSettingAccount{240, 150};
inline constexpr Point kSettingFontSize{240, 218};
inline constexpr Point kSettingPageTurns{240, 402};
// Row n of an option picker.
constexpr Point PickerRow(int n) {
    return {240, 86 + 58 * n};
}

// The background of the dialogs and the settings panel (0xRRGGBB).
inline constexpr std::uint32_t kPanelGrey = 0xEEEAE4;

// The tab bar is there (the library and settings views; not the splash, the reader or a
// dialog).
inline bool TabBarShows(const Screen& s) {
    return s.At(2, 60) != s.At(2, 200) && s.At(2, 60) != kPanelGrey;
}
// A full-screen dialog or the settings panel: its grey fills the lower part of the screen.
inline bool PanelShows(const Screen& s) {
    return s.Count(0, 600, 480, 680, kPanelGrey) > 480 * 60;
}
// The welcome dialog: the panel without the tab bar, the first button where the sign-in dialog
// has its grey gap between the password box and its button.
inline bool WelcomeShows(const Screen& s) {
    return PanelShows(s) && !TabBarShows(s) && s.At(20, 224) != kPanelGrey;
}
// The sign-in dialog.
inline bool SignInShows(const Screen& s) {
    return PanelShows(s) && !TabBarShows(s) && s.At(20, 224) == kPanelGrey;
}

}  // namespace uitest
