/*
 * Feeds the pointer stream to the gesture recogniser and turns its results into posted WM_GESTURE
 * messages. SetGestureSupport installs a pointer filter that passes each message first to
 * ObservePointerForGestures and then to pan scrolling. A button-down restarts the recogniser and
 * fixes the stroke's target window and start tick. Moves and the release are fed with times
 * relative to that start. Each recognised gesture is stored in a ring of records, and its handle
 * is posted as lParam. GetGestureInfo later reads that record back. A thread timer wakes the
 * recogniser when a hold falls due, because no input arrives while the finger stays still.
 */
#include "platform/shellui/gesture.h"

#include <atomic>
#include <optional>

#include "platform/base/clock.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/gesture_internal.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

using namespace platform::shellui_internal;

namespace {

// Everything here runs on the user-interface thread (the pointer filter, timers and the
// message handlers that read the records), except the on/off flag.
struct GestureState {
    // Empty while gestures are off, so the observer and the hold timer do nothing.
    std::optional<platform::GestureRecognizer> recognizer;
    // The window that received the button-down; every gesture of the stroke is posted there,
    // wherever the pointer later moves.
    HWND target = nullptr;
    // Input times are 32-bit milliseconds; a stroke counts from its down so that the counter
    // wrapping around never shows.
    DWORD downTick = 0;
    // Bumped on each button-down and copied into dwInstanceID, so all gestures of one stroke share
    // it.
    DWORD instance = 0;
    // Never reset, so it keeps counting across strokes.
    DWORD sequence = 0;
    // A thread timer made with no window; 0 means none is pending.
    UINT_PTR holdTimer = 0;
    // A record's handle stays readable until 512 later gestures have been added, after which its
    // slot is reused.
    RecordRing<GESTUREINFO, 512> records;
};

std::atomic<bool> g_enabled{false};

GestureState& G() {
    static GestureState state;
    return state;
}

// The unsigned subtraction wraps, so a stroke spanning the counter's rollover still measures
// correctly. Example: downTick 0xFFFFFF00 and tick 0x00000064 give 356 ms.
std::int64_t StrokeTime(DWORD tick) {
    return static_cast<std::int32_t>(tick - G().downTick);
}

// Gestures are posted rather than sent, so each record must outlive the call until the target
// reads it with GetGestureInfo.
void Deliver(const std::vector<platform::RecognizedGesture>& gestures) {
    GestureState& g = G();
    for (const auto& gesture : gestures) {
        GESTUREINFO info{};
        info.cbSize = sizeof(GESTUREINFO);
        info.dwID = gesture.id;
        // Screen coordinates are narrowed to short to fit POINTS.
        info.ptsLocation =
            POINTS{static_cast<short>(gesture.point.x), static_cast<short>(gesture.point.y)};
        info.dwInstanceID = g.instance;
        info.dwSequenceID = ++g.sequence;
        info.hwndTarget = g.target;
        info.ullArguments = gesture.arguments;
        const std::uintptr_t handle = g.records.Add(info);
        PostMessage(g.target, WM_GESTURE, gesture.id, static_cast<LPARAM>(handle));
    }
}

void StopHoldTimer() {
    if (G().holdTimer) {
        KillTimer(nullptr, G().holdTimer);
        G().holdTimer = 0;
    }
}

void HoldTimerProc(HWND, UINT, UINT_PTR, DWORD);

// Example: a hold due at 700 ms with the stroke at 650 ms waits 50 ms; a due time already past
// gives a 0 ms wait. HoldDueMs answers -1 once the stroke is no longer a press in place, and then
// no timer is set.
void ArmHoldTimer() {
    StopHoldTimer();
    GestureState& g = G();
    if (!g.recognizer) {
        return;
    }
    const std::int64_t due = g.recognizer->HoldDueMs();
    if (due < 0) {
        return;
    }
    const std::int64_t wait = due - StrokeTime(platform::GetTickCount());
    g.holdTimer = SetTimer(nullptr, 0, static_cast<UINT>(wait > 0 ? wait : 0), HoldTimerProc);
}

// The timer is stopped first so that it fires once. After a hold is delivered, the recogniser is
// no longer Pressed and the re-arm below sets nothing.
void HoldTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    GestureState& g = G();
    StopHoldTimer();
    if (!g.recognizer) {
        return;
    }
    Deliver(g.recognizer->Tick(StrokeTime(platform::GetTickCount())));
    ArmHoldTimer();  // not due yet after all: wait again
}

}  // namespace

namespace platform::shellui_internal {

// Both densities are averaged; after RotateScreen swaps them, the average and therefore the
// thresholds stay the same.
GestureThresholds CurrentThresholds() {
    const ScreenConfig screen = GetScreenConfig();
    return GestureThresholds::ForDpi((screen.dpiX + screen.dpiY) / 2);
}

void ObservePointerForGestures(const MSG& msg) {
    GestureState& g = G();
    if (!g.recognizer) {
        return;
    }
    std::vector<RecognizedGesture> out;
    switch (msg.message) {
        case WM_LBUTTONDOWN:
            // Each down builds a fresh recogniser, so a changed screen density applies from the
            // next stroke; Down gets time 0 because stroke times count from here.
            g.target = msg.hwnd;
            g.downTick = msg.time;
            ++g.instance;
            g.recognizer = GestureRecognizer(CurrentThresholds());
            out = g.recognizer->Down(msg.pt, 0);
            break;
        case WM_MOUSEMOVE:
            out = g.recognizer->Move(msg.pt, StrokeTime(msg.time));
            break;
        case WM_LBUTTONUP:
            out = g.recognizer->Up(msg.pt, StrokeTime(msg.time));
            break;
        // Non-pointer messages return early and leave any pending hold timer untouched.
        default:
            return;
    }
    Deliver(out);
    // Re-armed after every fed message: a down starts the hold wait, while a drag or release makes
    // HoldDueMs -1 and only stops the timer.
    ArmHoldTimer();
}

// The recogniser exists only while gestures are on, so turning them off also stops the observer.
void ResetGestures() {
    StopHoldTimer();
    GestureState& g = G();
    g.recognizer.reset();
    if (g_enabled) {
        g.recognizer.emplace(CurrentThresholds());
    }
    g.target = nullptr;
}

}  // namespace platform::shellui_internal

BOOL GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info) {
    if (!g_enabled || !info || info->cbSize != sizeof(GESTUREINFO)) {
        return FALSE;
    }
    // The handle is the integer that Deliver posted as lParam.
    const GESTUREINFO* record = G().records.Find(reinterpret_cast<std::uintptr_t>(handle));
    if (!record) {
        return FALSE;
    }
    *info = *record;
    return TRUE;
}

// Answers TRUE for any handle while gestures are on. Forget clears a slot only if it still holds
// this handle, so a stale handle cannot erase the newer record that reused its slot.
BOOL CloseGestureInfoHandle(HGESTUREINFO handle) {
    if (!g_enabled) {
        return FALSE;
    }
    G().records.Forget(reinterpret_cast<std::uintptr_t>(handle));
    return TRUE;
}

namespace platform {

// The flag is set before ResetGestures, which reads it to decide whether to create a recogniser.
void SetGestureSupport(bool on) {
    g_enabled = on;
    ResetGestures();
    ResetPan();
    if (on) {
        // The gesture observer sees every message but never takes it; whether the message reaches
        // windows is decided only by pan scrolling's answer.
        SetPointerFilter([](const MSG& msg) {
            ObservePointerForGestures(msg);
            return TakePointerForPan(msg);
        });
    } else {
        SetPointerFilter(nullptr);
    }
}

bool GestureSupport() {
    return g_enabled;
}

}  // namespace platform
