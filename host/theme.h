#pragma once

// A colour theme as the registry stores it under the Themes key. The program only reads
// themes; colours are 0x00RRGGBB.

#include <string>

#include "platform/base/win_types.h"

struct Theme {
    Theme();
    ~Theme();

    std::wstring ThemeName;  // empty: no theme is stored
    DWORD TextColour = 0;
    DWORD PageColour = 0;
    DWORD LinkColour = 0;
    DWORD SelectionColour = 0;
    std::wstring keyName;  // the name the record was loaded with
    DWORD Alpha = 0;
    DWORD cwx = 0;
    DWORD cwy = 0;
    bool Custom = false;
};
