/*
 * Empty bodies: each call ignores its arguments, and those that return give S_OK or TRUE.
 */
#include "platform/shellui/shell_noops.h"

HRESULT CoInitializeEx(void*, DWORD) {
    return S_OK;
}

void CoUninitialize() {}

BOOL InitHTMLControl(HINSTANCE) {
    return TRUE;
}

BOOL AtlAxWinInit() {
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND, WPARAM, LPARAM, SHACTIVATEINFO*) {
    return TRUE;
}

void SHOrdinal9() {}

void SHOrdinal69(HWND, DWORD) {}
