#pragma once

// Pan scrolling: a window registered with SetWindowAutoGesture moves its content when the
// user drags or flicks on it or on any of its children. The drag is measured against the
// window's vertical scroll bar: the position starts where the bar stands and stays within
// the bar's range (0 .. the largest position the bar allows). Each step is posted to the
// window as its animation message, whose lParam GetAnimateMessageInfo reads; a flick goes
// on after the release and slows down on the clock until it rests or meets an end. The
// owner moves its content and sets its scroll bar to each position.
//
// A drag pans once it has moved beyond the gesture slop vertically. The control it started on
// then gets WM_CANCELMODE and loses the capture, and neither the rest of the drag nor its
// release reaches any window, so a drag that pans never also taps what it started on. A
// touch on a window that is still coasting stops it and is itself only a pan.
//
// Without gesture support both calls answer 0: nothing pans and the scroll bar alone scrolls.

#include "platform/win/win_defs.h"

struct AUTOGESTUREINFO {
    UINT cbSize;
    DWORD dwFlags;
    UINT nOwnerAnimateMessage;   // posted for each step of a pan or flick
    UINT nAnimateStatusMessage;  // recorded; nothing is posted for it
    HBRUSH hExtentBrush;         // recorded; no extent is drawn
    UINT nItemHeight;            // recorded
    UINT nItemWidth;             // recorded
    BYTE bHorizontalExtent;      // recorded
    BYTE bVerticalExtent;        // recorded
};

inline constexpr DWORD AGF_PAN = 0x1;    // a drag moves the content
inline constexpr DWORD AGF_FLICK = 0x2;  // a flick coasts on after the release
// Positions stay within the scroll range; this layer always keeps them there.
inline constexpr DWORD AGF_STAY_IN_RANGE = 0x8;

// The record of one step. 16 bytes, as the program passes it.
struct ANIMATEMESSAGEINFO {
    UINT cbSize;
    int nHorizontalPosition;
    int nVerticalPosition;
    DWORD dwFlags;
};
static_assert(sizeof(ANIMATEMESSAGEINFO) == 16);

inline constexpr DWORD AMIF_COASTING = 0x1;  // the step comes from a flick, not the finger
inline constexpr DWORD AMIF_AT_REST = 0x2;   // the last step of a movement

// Registers the window (flags without AGF_PAN and AGF_FLICK: unregisters it). FALSE without
// gesture support, for a window that does not exist, or a record whose size is not
// sizeof(AUTOGESTUREINFO).
BOOL SetWindowAutoGesture(HWND hwnd, const AUTOGESTUREINFO* info);

// Reads the step that an animation message's lParam names. FALSE without gesture support,
// for a size other than 16 or a step no longer known.
BOOL GetAnimateMessageInfo(LPARAM lParam, ANIMATEMESSAGEINFO* info);
