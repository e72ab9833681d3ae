#pragma once

// How gestures and pan scrolling share the pointer stream. Private to platform/shellui.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/shellui/gesture_recognizer.h"
#include "platform/win/win_defs.h"

namespace platform::shellui_internal {

// The thresholds of the screen as it is now.
GestureThresholds CurrentThresholds();

// The gesture recogniser sees every pointer message; it never takes one.
void ObservePointerForGestures(const MSG& msg);
void ResetGestures();

// Pan scrolling answers true for the messages its drag takes from the windows.
bool TakePointerForPan(const MSG& msg);
void ResetPan();

// Records kept for the messages that refer to them by handle, newest last.
template <typename Record, std::size_t N>
class RecordRing {
public:
    std::uintptr_t Add(const Record& record) {
        const std::uintptr_t handle = ++last_;
        slots_[handle % N] = {handle, record};
        return handle;
    }
    const Record* Find(std::uintptr_t handle) const {
        const auto& slot = slots_[handle % N];
        return handle != 0 && slot.first == handle ? &slot.second : nullptr;
    }
    void Forget(std::uintptr_t handle) {
        auto& slot = slots_[handle % N];
        if (slot.first == handle) {
            slot.first = 0;
        }
    }

private:
    std::pair<std::uintptr_t, Record> slots_[N]{};
    std::uintptr_t last_ = 0;
};

}  // namespace platform::shellui_internal
