#pragma once

// What the shell's bands (status band, soft-key bars, their popup menus) share: sizes scaled to
// the screen, their font and colours, and the popup chains of the bars.

#include "platform/gdi/gdi.h"
#include "platform/win/win_defs.h"

namespace platform::shellui_internal {

// A length given in 96-dpi pixels, on the current screen (vertical density).
int Scale(int pixels);
// The font of the bands' texts (bold on the bars, regular in menus); the caller deletes it.
HFONT CreateBandFont(int pixelHeight96, bool bold = true);

inline constexpr COLORREF kBandTop = 0x00605850;     // RGB(80, 88, 96)
inline constexpr COLORREF kBandBottom = 0x00282420;  // RGB(32, 36, 40)
inline constexpr COLORREF kBandText = 0x00FFFFFF;
inline constexpr COLORREF kBandGreyText = 0x00787470;
inline constexpr COLORREF kMenuBack = 0x00FFFFFF;
inline constexpr COLORREF kMenuText = 0x00000000;
inline constexpr COLORREF kMenuGreyText = 0x00A0A0A0;
inline constexpr COLORREF kMenuHighlight = 0x00B05A00;  // RGB(0, 90, 176)
inline constexpr COLORREF kMenuFrame = 0x00404040;

// Fills `rect` with the bands' vertical gradient.
void FillBand(HDC dc, const RECT& rect);

// Makes sure the status band exists (the shell's bands appear with the first shell call) and
// shows it unless a live window hides it: every shell call looks again, so the band comes back
// after a full-screen window is gone.
void EnsureStatusBand();
// Top-level window `hwnd` hides the band, or stops hiding it.
void HideStatusBandFor(HWND hwnd, bool hide);

// Popup menus of a bar. Opening closes what the bar had open. `anchor` is the soft key's
// rectangle on the screen; the menu stands on the bar, left-aligned with a left key and
// right-aligned with a right one. Chosen commands go to the bar's owner as WM_COMMAND.
void OpenPopup(HWND bar, HMENU menu, const RECT& anchor, bool rightAligned, int softKey);
void ClosePopups(HWND bar);
// The soft key whose popup is open, or -1.
int OpenPopupKey(HWND bar);

// The window a bar reports to (its owner as the program gave it), or null.
HWND MenuBarOwner(HWND bar);
// Back closed a menu: its release is not Back for the owner.
void SwallowNextBackRelease();

}  // namespace platform::shellui_internal
