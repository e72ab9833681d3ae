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
// dialog): its green under the status band.
inline bool TabBarShows(const Screen& s) {
    const std::uint32_t c = s.At(2, 60);
    const int red = static_cast<int>(c >> 16), green = static_cast<int>((c >> 8) & 0xFF);
    return green > red + 40;
}
// A full-screen dialog or the settings panel: its grey fills the lower part of the screen.
inline bool PanelShows(const Screen& s) {
    return s.Count(0, 600, 480, 680, kPanelGrey) > 480 * 60;
}
// The settings view: the panel under the tab bar.
inline bool SettingsShows(const Screen& s) {
    return PanelShows(s) && TabBarShows(s);
}
// An option picker (or another full-screen dialog): the panel without the tab bar.
inline bool PickerShows(const Screen& s) {
    return PanelShows(s) && !TabBarShows(s);
}
// The library view: the tab bar, no panel, and the sort selector's green segment under the tab
// bar (the settings view has the tab bar too, and stays on the screen until the library's first
// picture replaces it).
inline bool LibraryShows(const Screen& s) {
    if (!TabBarShows(s) || PanelShows(s)) {
        return false;
    }
    int green = 0;
    for (int x = 18; x < 462; ++x) {
        const std::uint32_t c = s.At(x, 148);
        green += static_cast<int>((c >> 8) & 0xFF) > static_cast<int>(c >> 16) + 40 ? 1 : 0;
    }
    return green > 100;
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
// The reader's page: no tab bar, no panel, mostly white paper in the middle of the screen, and
// black on it below the status band (text, or the toolbar that shows once the book is open; the
// light grey of "Opening the book" is not enough). In full screen there is no status band, and
// a chapter's last screen may hold one line at the very top of the page.
inline bool ReaderShows(const Screen& s) {
    if (TabBarShows(s) || PanelShows(s) || s.Count(0, 300, 480, 600, 0xFFFFFF) < 480 * 150) {
        return false;
    }
    const bool statusBand = s.At(240, 790) != 0xFFFFFF && s.At(10, 790) != 0xFFFFFF;
    int ink = 0;
    for (int y = statusBand ? 52 : 0; y < 740; y += 2) {
        for (int x = 0; x < s.width; x += 2) {
            const std::uint32_t c = s.At(x, y);
            ink += (c >> 16) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50 ? 1 : 0;
        }
    }
    return ink > 40;
}
// Whether the middle of the page (below the toolbar, above the soft keys) is the same.
inline bool SamePage(const Screen& a, const Screen& b) {
    for (int y = 180; y < 740; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                return false;
            }
        }
    }
    return true;
}
// The soft-key bar at the bottom is there (hidden while the reader is in full screen).
inline bool SoftKeysShow(const Screen& s) {
    return s.At(240, 790) != 0xFFFFFF && s.At(10, 790) != 0xFFFFFF;
}
// The left soft key's label is white, not greyed (the library's Sync can be pressed).
inline bool SyncKeyEnabled(const Screen& s) {
    return s.Count(0, 752, 240, 800, 0xFFFFFF) > 30;
}
// A library row: its download button, and its text (which opens the book).
// (The sort selector runs from 116 to 180, the rows are 140 pixels high.)
constexpr Point LibraryRowButton(int row) {
    return {190, 300 + 140 * row};
}
constexpr Point LibraryRowText(int row) {
    return {240, 230 + 140 * row};
}
// Row n of the library shows its "Tap to download" button: the left end of its dark fill (a
// gradient from top to bottom).
inline bool LibraryRowOffersDownload(const Screen& s, int row) {
    int dark = 0;
    for (int y = 296 + 140 * row; y < 304 + 140 * row; ++y) {
        for (int x = 110; x < 120; ++x) {
            const std::uint32_t c = s.At(x, y);
            const int red = static_cast<int>(c >> 16), blue = static_cast<int>(c & 0xFF);
            dark += red >= 0x60 && red <= 0x88 && blue < red ? 1 : 0;
        }
    }
    return dark > 60;
}
// A soft key's menu is open: its dark frame stands above the right soft key.
inline bool MenuShows(const Screen& s) {
    return s.At(268, 700) == 0x404040;
}
// The reader's menu (the right soft key) and its settings item.
inline constexpr Point kReaderMenuSettings{330, 720};
// A tap on the right half of the page.
inline constexpr Point kPageRight{360, 450};

}  // namespace uitest
