#pragma once

// The user-interface globals that the controls read and the program start sets.

#include "platform/gdi/gdi.h"
#include "platform/resources/resources.h"

// The platform is a touch-screen phone: layout constants are scaled to the screen density and
// dialogs run full screen.
extern bool g_bTouchScreen;
// The screen was at least 480 pixels wide at start.
extern bool g_bHighResolution;
// Solid white brush shared by the drawing code; deleted at process exit.
extern HBRUSH g_hWhiteBrush;
// The language module (strings, menu bars); the program's own module when none loaded.
extern HINSTANCE g_hLanguageModule;
// The graphics module (PNG images); null when it did not load.
extern HINSTANCE g_hGraphicsModule;
