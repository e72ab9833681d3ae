/*
 * Feeds hand-made strokes of down, move, up and clock steps to GestureRecognizer and checks the
 * gestures it returns, written as a string of letters. A table of cases at 96 dpi covers taps,
 * flicks in each direction, slow drags, holds and strokes without a press. Further tests check
 * that the thresholds scale with the density, and how FlickArguments packs a flick's direction,
 * speed and angle.
 */
#include "platform/shellui/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shellui/gesture.h"

namespace {

using platform::GestureRecognizer;
using platform::GestureThresholds;

// One step of a stroke: 'd'own, 'm'ove, 'u'p or 't'ime passing, at an offset from the down
// point, `ms` after the previous step.
struct Step {
    char kind;
    int dx, dy;
    int ms;
};

// The gestures as letters: B begin, P pan (once per run of pans), S select, H hold,
// F<direction> flick, E end.
std::string Recognize(const std::vector<Step>& steps, const GestureThresholds& t) {
    GestureRecognizer r(t);
    std::string out;
    std::int64_t now = 0;
    // Every step is an offset from this fixed point, so only the relative movement matters.
    const POINT origin{200, 300};
    for (const Step& s : steps) {
        now += s.ms;
        const POINT p{origin.x + s.dx, origin.y + s.dy};
        std::vector<platform::RecognizedGesture> got;
        switch (s.kind) {
            case 'd':
                got = r.Down(p, now);
                break;
            case 'm':
                got = r.Move(p, now);
                break;
            case 'u':
                got = r.Up(p, now);
                break;
            default:
                got = r.Tick(now);
                break;
        }
        for (const auto& g : got) {
            switch (g.id) {
                case GID_BEGIN:
                    out += 'B';
                    break;
                case GID_END:
                    out += 'E';
                    break;
                case GID_PAN:
                    if (out.empty() || out.back() != 'P') {
                        out += 'P';
                    }
                    break;
                case GID_SELECT:
                    out += 'S';
                    break;
                case GID_HOLD:
                    out += 'H';
                    break;
                case GID_SCROLL:
                    // The flick's direction number is written after F. The cases show 1 for up, 2
                    // for right, 3 for down and 4 for left.
                    out += "F" + std::to_string(GID_SCROLL_DIRECTION(g.arguments));
                    break;
            }
        }
    }
    return out;
}

// Integer division spreads the offset evenly over the moves. The release at the full offset comes
// one more step later, so the stroke lasts (steps + 1) * msPerStep.
std::vector<Step> SlowDrag(int dx, int dy, int steps, int msPerStep) {
    std::vector<Step> s{{'d', 0, 0, 0}};
    for (int i = 1; i <= steps; ++i) {
        s.push_back({'m', dx * i / steps, dy * i / steps, msPerStep});
    }
    s.push_back({'u', dx, dy, msPerStep});
    return s;
}

TEST(GestureRecognizer, StreamsBecomeGestures) {
    const GestureThresholds t = GestureThresholds::ForDpi(96);  // slop 8, flick 250 px/s
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"tap in place", {{'d', 0, 0, 0}, {'u', 0, 0, 120}}, "BSE"},
        {"tap trembling up to the slop",
         {{'d', 0, 0, 0}, {'m', 8, -8, 40}, {'m', -8, 8, 40}, {'u', 8, 0, 40}},
         "BSE"},
        {"quick tap that slips to the slop is no flick",
         {{'d', 0, 0, 0}, {'m', 0, 8, 5}, {'u', 0, 8, 5}},
         "BSE"},
        {"one pixel past the slop, quickly: a flick",
         {{'d', 0, 0, 0}, {'m', 9, 0, 10}, {'u', 9, 0, 10}},
         "BPF2E"},
        {"quick short swipe left", {{'d', 0, 0, 0}, {'m', -12, 0, 30}, {'u', -24, 0, 30}}, "BPF4E"},
        {"quick short swipe right", {{'d', 0, 0, 0}, {'m', 12, 2, 30}, {'u', 24, 3, 30}}, "BPF2E"},
        {"quick short swipe up", {{'d', 0, 0, 0}, {'m', 2, -12, 30}, {'u', 3, -24, 30}}, "BPF1E"},
        {"quick short swipe down", {{'d', 0, 0, 0}, {'m', -1, 12, 30}, {'u', -2, 24, 30}}, "BPF3E"},
        {"slow drag: 100 px in a second", SlowDrag(100, 0, 20, 50), "BPE"},
        {"slow vertical drag", SlowDrag(0, -150, 30, 50), "BPE"},
        {"fast drag that rests before letting go",
         {{'d', 0, 0, 0}, {'m', 0, 100, 50}, {'m', 0, 100, 150}, {'u', 0, 100, 10}},
         "BPE"},
        {"hold", {{'d', 0, 0, 0}, {'t', 0, 0, 700}, {'u', 0, 0, 300}}, "BHE"},
        {"released just before the hold: a tap",
         {{'d', 0, 0, 0}, {'t', 0, 0, 699}, {'u', 0, 0, 0}},
         "BSE"},
        {"a hold that falls due during a move",
         {{'d', 0, 0, 0}, {'m', 3, 0, 800}, {'u', 3, 0, 10}},
         "BHE"},
        {"moving after a hold does not pan",
         {{'d', 0, 0, 0}, {'t', 0, 0, 700}, {'m', 60, 0, 20}, {'u', 120, 0, 20}},
         "BHE"},
        {"a move or release without a press", {{'m', 5, 5, 0}, {'u', 5, 5, 10}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recognize(c.steps, t), c.want) << c.name;
    }
}

TEST(GestureRecognizer, ThresholdsFollowTheDensity) {
    // The same finger travel at 192 dpi covers twice the pixels.
    const GestureThresholds t = GestureThresholds::ForDpi(192);
    // At twice the dpi, both the slop and the flick speed are twice their values at 96 dpi.
    EXPECT_EQ(t.slopPx, 16);
    EXPECT_EQ(t.flickPxPerSecond, 500);
    // 16 px is still within the slop. At 17 px, 17 px in 20 ms is 850 px/s, above 500 px/s.
    EXPECT_EQ(Recognize({{'d', 0, 0, 0}, {'m', 16, 0, 10}, {'u', 16, 0, 10}}, t), "BSE");
    EXPECT_EQ(Recognize({{'d', 0, 0, 0}, {'m', 17, 0, 10}, {'u', 17, 0, 10}}, t), "BPF2E");
}

TEST(GestureRecognizer, FlickArgumentsCarryAngleSpeedAndDirection) {
    const ULONGLONG left = platform::FlickArguments(-1000, 0);
    EXPECT_EQ(GID_SCROLL_DIRECTION(left), ARG_SCROLL_LEFT);
    EXPECT_EQ(GID_SCROLL_VELOCITY(left), 1000u);
    // The angle uses 0x10000 for a full turn, with up counted as positive, so up is 0x4000 and
    // left is 0x8000.
    EXPECT_EQ(GID_SCROLL_ANGLE(left), 0x8000u);  // half a turn
    const ULONGLONG up = platform::FlickArguments(0, -500);
    EXPECT_EQ(GID_SCROLL_DIRECTION(up), ARG_SCROLL_UP);
    EXPECT_EQ(GID_SCROLL_ANGLE(up), 0x4000u);  // a quarter turn: up is up
    // (300, 400) moves more in y than in x, and y grows downward, so the direction is down.
    EXPECT_EQ(GID_SCROLL_DIRECTION(platform::FlickArguments(300, 400)), ARG_SCROLL_DOWN);
}

}  // namespace
