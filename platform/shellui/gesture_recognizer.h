#pragma once

// The gesture recogniser: a state machine over one pointer stroke at a time, fed with the
// pointer's screen positions and input times, answering the gestures each step completes.
// Distances are in screen pixels and speeds in pixels per second, from thresholds given in
// 96-dpi pixels and scaled to the screen's density, so a gesture needs the same finger travel
// on every screen.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/shellui/pointer_track.h"
#include "platform/win/win_defs.h"

namespace platform {

struct GestureThresholds {
    // A press that stays within this many pixels of where it went down (on both axes) is a
    // press in place: a tap or a hold. Beyond it the stroke is a drag.
    int slopPx = 16;
    // A press held in place this long is a hold.
    int holdMs = 700;
    // A drag released at this speed or faster is a flick.
    int flickPxPerSecond = 500;
    // A coasting flick starts at most this fast and rests once slower than restPxPerSecond.
    int maxFlickPxPerSecond = 10000;
    int restPxPerSecond = 40;

    // The thresholds for a screen density, from their values at 96 dpi: 8 pixels of slop,
    // flicks from 250 pixels a second, coasting from at most 5000 down to 20.
    static GestureThresholds ForDpi(int dpi);
};

struct RecognizedGesture {
    DWORD id;
    POINT point;  // screen
    ULONGLONG arguments;
};

class GestureRecognizer {
public:
    explicit GestureRecognizer(const GestureThresholds& thresholds) : t_(thresholds) {}

    std::vector<RecognizedGesture> Down(POINT point, std::int64_t timeMs);
    std::vector<RecognizedGesture> Move(POINT point, std::int64_t timeMs);
    std::vector<RecognizedGesture> Up(POINT point, std::int64_t timeMs);
    // Time has reached `nowMs` without input: a press in place may have become a hold.
    std::vector<RecognizedGesture> Tick(std::int64_t nowMs);
    // When a hold becomes due, or -1 while none can.
    std::int64_t HoldDueMs() const;
    // Forgets the stroke in progress.
    void Reset() { state_ = State::Idle; }

    const GestureThresholds& thresholds() const { return t_; }

private:
    enum class State { Idle, Pressed, Held, Dragging };
    bool BeyondSlop(POINT p) const;

    GestureThresholds t_;
    State state_ = State::Idle;
    POINT start_{};
    std::int64_t startMs_ = 0;
    PointerTrack track_;
};

// A flick's arguments for the speed (pixels per second, y downwards) of its release.
ULONGLONG FlickArguments(double vx, double vy);

}  // namespace platform
