#pragma once

// The platform calls the program makes that have no meaning on this desktop. Each does
// nothing and answers success, so the program's start and end run as written.

#include "platform/base/win_types.h"
#include "platform/resources/resources.h"
#include "platform/win/win_defs.h"

// COM start-up and end: nothing here is a COM object.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// The HTML viewer control registers its class itself ("DISPLAYCLASS", in the controls).
BOOL InitHTMLControl(HINSTANCE instance);

// The window framework's control hosting: the browser host registers "AtlAxWin90" itself.
BOOL AtlAxWinInit();

// What the shell keeps of a window's activation for the input panel.
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
// Settings changes other than the screen's: there is no input panel to place.
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// The shell's calls the program imports by number: ordinal 9 (no arguments, once at start)
// and ordinal 69 (a window and 4, when the main frame and the full-screen dialogs are made).
void SHOrdinal9();
void SHOrdinal69(HWND hwnd, DWORD value);
