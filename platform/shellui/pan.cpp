/*
 * Turns vertical pointer drags on registered windows into pan steps, and fast releases into a
 * coast whose speed decays over time. TakePointerForPan sees each pointer message first: a press
 * records a stroke, and a move past the slop starts the pan by cancelling the pressed control and
 * capturing the pointer. Each step goes to the window as its registered animate message, with a
 * handle that GetAnimateMessageInfo turns back into the step. A coast runs on a thread timer and
 * ends at rest, at an end of the range, or when a new press catches it. SetWindowAutoGesture fills
 * the registration map that all of this reads, and all state sits in one function-local static.
 */
#include "platform/shellui/pan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/base/clock.h"
#include "platform/shellui/gesture.h"
#include "platform/shellui/gesture_internal.h"
#include "platform/shellui/pointer_track.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/window.h"

using namespace platform::shellui_internal;

namespace {

// A flick coasts with its speed falling by a factor e every kCoastTimeConstantMs until it
// rests (see GestureThresholds); steps come at display frame rate.
constexpr double kCoastTimeConstantMs = 325.0;
// About 60 coast steps a second.
constexpr UINT kFrameMs = 16;

// The pan position is startPos minus the vertical travel since the press, so dragging the finger
// down lowers the position.
struct Stroke {
    HWND panWindow = nullptr;
    HWND downTarget = nullptr;
    bool panning = false;
    int startPos = 0;
    int downY = 0;
    DWORD downTick = 0;
    platform::PointerTrack track;
};

// lastPos is the last position posted, which a press that catches the coast resumes from.
struct Coast {
    HWND window = nullptr;
    double startPos = 0;
    double velocity = 0;  // pixels per second, positive: the position grows
    std::int64_t startMs = 0;
    UINT_PTR timer = 0;
    int lastPos = 0;
};

struct PanState {
    std::map<HWND, AUTOGESTUREINFO> registered;
    bool strokeActive = false;
    Stroke stroke;
    Coast coast;
    RecordRing<ANIMATEMESSAGEINFO, 256> steps;
};

PanState& P() {
    static PanState state;
    return state;
}

// Registrations of destroyed windows are dropped here as they are met.
const AUTOGESTUREINFO* Registration(HWND hwnd) {
    auto& reg = P().registered;
    auto it = reg.find(hwnd);
    if (it == reg.end()) {
        return nullptr;
    }
    if (!IsWindow(hwnd)) {
        reg.erase(it);
        return nullptr;
    }
    return &it->second;
}

// The registered window that a stroke starting on `hwnd` pans: it or its nearest ancestor.
HWND PanWindowFor(HWND hwnd) {
    // Climbs only through child windows, stopping at the first top-level one.
    for (HWND h = hwnd; h;
         h = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        if (Registration(h)) {
            return h;
        }
    }
    return nullptr;
}

// The positions the window's vertical scroll bar allows.
void PositionRange(HWND hwnd, int* first, int* last) {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &si);
    *first = si.nMin;
    *last = std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

int ClampToRange(HWND hwnd, double pos) {
    int first, last;
    PositionRange(hwnd, &first, &last);
    return static_cast<int>(std::clamp<double>(std::lround(pos), first, last));
}

bool PostStep(HWND hwnd, int pos, DWORD flags) {
    const AUTOGESTUREINFO* reg = Registration(hwnd);
    if (!reg) {
        return false;
    }
    const ANIMATEMESSAGEINFO step{sizeof(ANIMATEMESSAGEINFO), GetScrollPos(hwnd, SB_HORZ), pos,
                                  flags};
    const std::uintptr_t handle = P().steps.Add(step);
    return PostMessage(hwnd, reg->nOwnerAnimateMessage, 0, static_cast<LPARAM>(handle)) != FALSE;
}

void StopCoast() {
    Coast& c = P().coast;
    if (c.timer) {
        KillTimer(nullptr, c.timer);
    }
    // The reset also zeroes window and timer, which CoastTimerProc's check and the next StopCoast
    // rely on.
    c = Coast{};
}

void CoastTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    Coast& c = P().coast;
    if (!c.window) {
        return;
    }
    // The position comes from elapsed time rather than a sum of steps, so late ticks do not bend
    // the path. Travel is v·τ·(1 − e^(−t/τ)) and nears v·τ: at 2000 px/s and τ 325 ms the coast
    // covers at most 650 pixels, about 411 of them by 325 ms.
    const double t = static_cast<double>(platform::GetClock().MonotonicMs() - c.startMs);
    const double decay = std::exp(-t / kCoastTimeConstantMs);
    const double travelled = c.velocity * kCoastTimeConstantMs / 1000.0 * (1.0 - decay);
    const int pos = ClampToRange(c.window, c.startPos + travelled);
    const int rest = CurrentThresholds().restPxPerSecond;
    int first, last;
    PositionRange(c.window, &first, &last);
    const bool atEnd = (c.velocity < 0 && pos <= first) || (c.velocity > 0 && pos >= last);
    // Resting means the current speed, v·decay, is below the rest threshold, or the range end in
    // the direction of travel is reached; that last step carries AMIF_AT_REST.
    const bool resting = atEnd || std::fabs(c.velocity * decay) < rest;
    if (resting || pos != c.lastPos) {
        if (!PostStep(c.window, pos, AMIF_COASTING | (resting ? AMIF_AT_REST : 0)) || resting) {
            StopCoast();
            return;
        }
        c.lastPos = pos;
    }
}

void StartCoast(HWND hwnd, int fromPos, double velocity) {
    StopCoast();
    const int limit = CurrentThresholds().maxFlickPxPerSecond;
    Coast& c = P().coast;
    c.window = hwnd;
    c.startPos = fromPos;
    // The speed is clamped to the largest flick speed either way.
    c.velocity = std::clamp<double>(velocity, -limit, limit);
    c.startMs = platform::GetClock().MonotonicMs();
    c.lastPos = fromPos;
    c.timer = SetTimer(nullptr, 0, kFrameMs, CoastTimerProc);
}

// The control the stroke started on lets go of it: no tap, no activation.
void CancelPress(HWND downTarget) {
    HWND capture = GetCapture();
    if (capture) {
        // The capture holder is told to cancel and loses the capture; the press target is told too
        // when it is a different, still-existing window.
        SendMessage(capture, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    if (downTarget && downTarget != capture && IsWindow(downTarget)) {
        SendMessage(downTarget, WM_CANCELMODE, 0, 0);
    }
}

std::int64_t StrokeTime(const Stroke& s, DWORD tick) {
    // The signed 32-bit difference survives tick wraparound: a press at 0xFFFFFFF0 and a tick of
    // 0x10 give 32.
    return static_cast<std::int32_t>(tick - s.downTick);
}

}  // namespace

namespace platform::shellui_internal {

// True means the message is consumed. A press is normally passed on so the control still gets it;
// only a press that catches a coast is consumed.
bool TakePointerForPan(const MSG& msg) {
    PanState& p = P();
    Stroke& s = p.stroke;
    switch (msg.message) {
        case WM_LBUTTONDOWN: {
            // A press anywhere ends the previous stroke, even one on an unregistered window.
            p.strokeActive = false;
            HWND panWindow = PanWindowFor(msg.hwnd);
            if (!panWindow) {
                return false;
            }
            s = Stroke{};
            s.panWindow = panWindow;
            s.downTarget = msg.hwnd;
            s.downY = msg.pt.y;
            s.downTick = msg.time;
            s.track.Start(msg.pt, 0);
            p.strokeActive = true;
            if (p.coast.window == panWindow) {
                // Catching a coasting window stops it; the touch is a pan from there on.
                s.startPos = p.coast.lastPos;
                StopCoast();
                s.panning = true;
                SetCapture(panWindow);
                return true;
            }
            s.startPos = GetScrollPos(panWindow, SB_VERT);
            return false;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            if (!p.strokeActive) {
                return false;
            }
            const bool up = msg.message == WM_LBUTTONUP;
            if (up) {
                // A release always ends the stroke, also on the early returns below.
                p.strokeActive = false;
            }
            if (!IsWindow(s.panWindow)) {
                p.strokeActive = false;
                return false;
            }
            s.track.Add(msg.pt, StrokeTime(s, msg.time));
            const int dy = msg.pt.y - s.downY;
            if (!s.panning) {
                // Within the slop, moves and releases pass through untouched, so a tap stays a
                // tap.
                if (std::abs(dy) <= CurrentThresholds().slopPx) {
                    return false;
                }
                // The control under the finger sees this move as the drag leaving it, then
                // lets go.
                s.panning = true;
                // A copy is dispatched as a move, even when the message is the release.
                MSG leaving = msg;
                leaving.message = WM_MOUSEMOVE;
                DispatchMessage(&leaving);
                CancelPress(s.downTarget);
                // The rest of the drag is the pan's, wherever the finger goes.
                SetCapture(s.panWindow);
            }
            const AUTOGESTUREINFO* reg = Registration(s.panWindow);
            const int pos = ClampToRange(s.panWindow, s.startPos - dy);
            if (!up) {
                // Pan steps need AGF_PAN and are posted only when the position would change.
                if (reg && (reg->dwFlags & AGF_PAN) && pos != GetScrollPos(s.panWindow, SB_VERT)) {
                    PostStep(s.panWindow, pos, 0);
                }
                return true;
            }
            if (GetCapture() == s.panWindow) {
                ReleaseCapture();
            }
            double vx, vy;
            s.track.Velocity(PointerTrack::kVelocityWindowMs, &vx, &vy);
            const bool flick = std::fabs(vy) >= CurrentThresholds().flickPxPerSecond;
            if (reg && (reg->dwFlags & AGF_FLICK) && flick) {
                PostStep(s.panWindow, pos, 0);
                // The coast takes -vy, since the position moves against the finger; without
                // AGF_FLICK or enough speed the release just posts a final at-rest step.
                StartCoast(s.panWindow, pos, -vy);
            } else {
                PostStep(s.panWindow, pos, AMIF_AT_REST);
            }
            return true;
        }
        default:
            return false;
    }
}

void ResetPan() {
    StopCoast();
    P().strokeActive = false;
    // Registrations are kept unless gesture support is off.
    if (!platform::GestureSupport()) {
        P().registered.clear();
    }
}

}  // namespace platform::shellui_internal

BOOL SetWindowAutoGesture(HWND hwnd, const AUTOGESTUREINFO* info) {
    if (!platform::GestureSupport() || !info || info->cbSize != sizeof(AUTOGESTUREINFO) ||
        !IsWindow(hwnd)) {
        return FALSE;
    }
    // Flags with neither pan nor flick unregister the window; otherwise the registration replaces
    // any earlier one.
    if (!(info->dwFlags & (AGF_PAN | AGF_FLICK))) {
        P().registered.erase(hwnd);
        return TRUE;
    }
    P().registered[hwnd] = *info;
    return TRUE;
}

BOOL GetAnimateMessageInfo(LPARAM lParam, ANIMATEMESSAGEINFO* info) {
    if (!platform::GestureSupport() || !info || info->cbSize != sizeof(ANIMATEMESSAGEINFO)) {
        return FALSE;
    }
    // A handle that names no step fails with FALSE and leaves info untouched.
    const ANIMATEMESSAGEINFO* step = P().steps.Find(static_cast<std::uintptr_t>(lParam));
    if (!step) {
        return FALSE;
    }
    *info = *step;
    return TRUE;
}
