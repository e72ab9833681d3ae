#pragma once

// Gestures: WM_GESTURE (0x119) with the gesture's id in wParam and a handle to its record in
// lParam, read with GetGestureInfo. The gestures are recognised from the pointer stream beside
// the mouse messages and sent to the window under the pointer where the stroke began; what a
// window does not handle, DefWindowProc hands to its parent (the begin and end of a gesture
// stop there). Without gesture support (SetGestureSupport) no gesture is made and every call
// here answers 0.
//
// The sequences: a tap is begin, select (10), end; a press held in place is begin, hold (9)
// and, at release, end; a drag is begin, pan (4) for each move, then at release a scroll (8)
// when it was quick enough to be a flick, and end.

#include "platform/win/win_defs.h"

struct HGESTUREINFO__;
using HGESTUREINFO = HGESTUREINFO__*;

struct POINTS {
    short x;
    short y;
};

// Laid out so that it is 48 bytes here too, the size the program passes.
struct GESTUREINFO {
    UINT cbSize;
    DWORD dwFlags;
    DWORD dwID;
    POINTS ptsLocation;  // screen coordinates
    DWORD dwInstanceID;  // one per stroke
    DWORD dwSequenceID;  // counts every gesture message
    HWND hwndTarget;
    ULONGLONG ullArguments;
    UINT cbExtraArguments;
};
static_assert(sizeof(GESTUREINFO) == 48);

// GID_BEGIN (1) and GID_END (2) are in win_defs.h with WM_GESTURE.
inline constexpr DWORD GID_PAN = 4;
inline constexpr DWORD GID_SCROLL = 8;
inline constexpr DWORD GID_HOLD = 9;
inline constexpr DWORD GID_SELECT = 10;

// A flick's arguments: the angle of its motion in the low 16 bits (0 to 65535 for a full turn,
// counter-clockwise from the rightward direction, with up as up on the screen), its speed in
// pixels per second in bits 16 to 47, and its direction in bits 48 to 51.
inline constexpr DWORD ARG_SCROLL_UP = 1;
inline constexpr DWORD ARG_SCROLL_RIGHT = 2;
inline constexpr DWORD ARG_SCROLL_DOWN = 3;
inline constexpr DWORD ARG_SCROLL_LEFT = 4;

constexpr DWORD GID_SCROLL_ANGLE(ULONGLONG args) {
    return static_cast<DWORD>(args & 0xFFFF);
}
constexpr DWORD GID_SCROLL_VELOCITY(ULONGLONG args) {
    return static_cast<DWORD>((args >> 16) & 0xFFFFFFFF);
}
constexpr DWORD GID_SCROLL_DIRECTION(ULONGLONG args) {
    return static_cast<DWORD>((args >> 48) & 0xF);
}
constexpr ULONGLONG MakeScrollArguments(DWORD angle, DWORD velocity, DWORD direction) {
    return (static_cast<ULONGLONG>(direction & 0xF) << 48) |
           (static_cast<ULONGLONG>(velocity) << 16) | (angle & 0xFFFF);
}

// The record of a WM_GESTURE's lParam. FALSE when gestures are off, the size is not
// sizeof(GESTUREINFO) or the handle is no longer known (records are kept for the last few
// hundred gestures, far longer than a message takes to be handled).
BOOL GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info);
BOOL CloseGestureInfoHandle(HGESTUREINFO handle);

namespace platform {

// Switches gestures and pan scrolling on or off for the whole program. On installs the
// recogniser on the pointer stream (again after ResetWindowSystem); off removes it, forgets
// the windows registered for pan scrolling and makes every gesture call answer 0.
void SetGestureSupport(bool on);
bool GestureSupport();

}  // namespace platform
