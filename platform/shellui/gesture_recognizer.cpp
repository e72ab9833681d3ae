/*
 * Implements threshold scaling and the one-stroke state machine. Down moves Idle to Pressed. Tick
 * turns Pressed into Held once holdMs has passed since the down. A Move beyond the slop turns
 * Pressed into Dragging, with a begin and then a pan for each move. Up first runs the release
 * through Move. It then emits select for a press in place, or scroll for a fast drag, followed by
 * end, and returns to Idle. PointerTrack keeps the positions from which the release speed is
 * measured.
 */
#include "platform/shellui/gesture_recognizer.h"

#include <cmath>
#include <cstdlib>

#include "platform/shellui/gesture.h"

namespace platform {
namespace {

// Rounds to the nearest pixel, with halves going up. Example: 250 at 120 dpi is (30000 + 48) / 96
// = 313.
int Scaled(int pixelsAt96, int dpi) {
    return (pixelsAt96 * dpi + 48) / 96;
}

}  // namespace

// holdMs keeps its default of 700 because time does not scale with density; the other fields are
// replaced by scaled values.
GestureThresholds GestureThresholds::ForDpi(int dpi) {
    GestureThresholds t;
    t.slopPx = Scaled(8, dpi);
    t.flickPxPerSecond = Scaled(250, dpi);
    t.maxFlickPxPerSecond = Scaled(5000, dpi);
    t.restPxPerSecond = Scaled(20, dpi);
    return t;
}

ULONGLONG FlickArguments(double vx, double vy) {
    // Screen y grows downwards; the angle counts with up as up.
    const double kPi = 3.14159265358979323846;
    // Example: vx 0 and vy -100, an upward flick, give atan2(100, 0) = π/2, a quarter turn, 16384
    // units, speed 100 and ARG_SCROLL_UP.
    double angle = std::atan2(-vy, vx);
    if (angle < 0) {
        angle += 2 * kPi;
    }
    // The mask folds an angle that rounds up to a full turn, 65536, back to 0.
    const auto angleUnits = static_cast<DWORD>(angle / (2 * kPi) * 65536.0) & 0xFFFF;
    const auto speed = static_cast<DWORD>(std::lround(std::hypot(vx, vy)));
    DWORD direction;
    // When both axes are equally fast, the vertical direction is chosen.
    if (std::fabs(vx) > std::fabs(vy)) {
        direction = vx < 0 ? ARG_SCROLL_LEFT : ARG_SCROLL_RIGHT;
    } else {
        direction = vy < 0 ? ARG_SCROLL_UP : ARG_SCROLL_DOWN;
    }
    return MakeScrollArguments(angleUnits, speed, direction);
}

// Tests each axis on its own with a strict inequality, so the slop is a square around the start. A
// move of exactly slopPx stays a press.
bool GestureRecognizer::BeyondSlop(POINT p) const {
    return std::abs(p.x - start_.x) > t_.slopPx || std::abs(p.y - start_.y) > t_.slopPx;
}

std::vector<RecognizedGesture> GestureRecognizer::Down(POINT point, std::int64_t timeMs) {
    // A stroke whose release never came is dropped without gestures.
    state_ = State::Pressed;
    start_ = point;
    // The hold deadline counts from this time.
    startMs_ = timeMs;
    track_.Start(point, timeMs);
    return {};
}

std::vector<RecognizedGesture> GestureRecognizer::Move(POINT point, std::int64_t timeMs) {
    std::vector<RecognizedGesture> out;
    // Moves with no press, such as after a release, produce nothing.
    if (state_ == State::Idle) {
        return out;
    }
    // Every move is tracked, including those of a held or dragging stroke, so the release speed
    // reflects the last motion.
    track_.Add(point, timeMs);
    if (state_ == State::Pressed) {
        // A hold that fell due before this move counts first.
        out = Tick(timeMs);
    }
    // Only a Pressed stroke can become a drag: once held, further moves emit nothing.
    if (state_ == State::Pressed && BeyondSlop(point)) {
        state_ = State::Dragging;
        // Begin is reported at the start point, and each pan at the current point.
        out.push_back({GID_BEGIN, start_, 0});
    }
    if (state_ == State::Dragging) {
        out.push_back({GID_PAN, point, 0});
    }
    return out;
}

std::vector<RecognizedGesture> GestureRecognizer::Up(POINT point, std::int64_t timeMs) {
    if (state_ == State::Idle) {
        return {};
    }
    // The release point goes through Move first, so it can complete a due hold or cross the slop
    // and add a pan before the stroke ends; still being Pressed after that means a tap.
    std::vector<RecognizedGesture> out = Move(point, timeMs);
    switch (state_) {
        case State::Pressed:
            // A tap reports begin and select at the point where it went down, not where it was
            // released.
            out.push_back({GID_BEGIN, start_, 0});
            out.push_back({GID_SELECT, start_, 0});
            break;
        case State::Dragging: {
            double vx, vy;
            track_.Velocity(PointerTrack::kVelocityWindowMs, &vx, &vy);
            // At 96 dpi a drag needs at least 250 pixels a second over the recent track window to
            // add a scroll.
            if (std::hypot(vx, vy) >= t_.flickPxPerSecond) {
                out.push_back({GID_SCROLL, start_, FlickArguments(vx, vy)});
            }
            break;
        }
        default:
            break;
    }
    // Every stroke that left Idle ends with end at the release point, whether it was a tap, a hold
    // or a drag.
    out.push_back({GID_END, point, 0});
    state_ = State::Idle;
    return out;
}

std::vector<RecognizedGesture> GestureRecognizer::Tick(std::int64_t nowMs) {
    // Example: startMs_ 0 with holdMs 700: Tick(699) gives nothing, Tick(700) gives begin and
    // hold, and later Ticks give nothing because the state is Held.
    if (state_ != State::Pressed || nowMs < startMs_ + t_.holdMs) {
        return {};
    }
    state_ = State::Held;
    return {{GID_BEGIN, start_, 0}, {GID_HOLD, start_, 0}};
}

std::int64_t GestureRecognizer::HoldDueMs() const {
    return state_ == State::Pressed ? startMs_ + t_.holdMs : -1;
}

}  // namespace platform
