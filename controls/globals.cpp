#include "controls/globals.h"

bool g_bTouchScreen = false;
bool g_bHighResolution = false;
HBRUSH g_hWhiteBrush = nullptr;
HINSTANCE g_hLanguageModule = nullptr;
HINSTANCE g_hGraphicsModule = nullptr;

namespace {

// Deletes the shared white brush when the process ends, whoever created it.
struct WhiteBrushReleaser {
    ~WhiteBrushReleaser() {
        if (g_hWhiteBrush) {
            DeleteObject(g_hWhiteBrush);
            g_hWhiteBrush = nullptr;
        }
    }
} g_whiteBrushReleaser;

}  // namespace
