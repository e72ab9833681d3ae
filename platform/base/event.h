#pragma once

// Events in the Win32 sense: manual-reset (stays signalled until reset) or auto-reset (one
// successful wait consumes the signal). An Event is a shared handle: copies refer to the same
// event, and a named event can be opened by name from any thread while any handle to it lives.
// Timed waits follow the process clock (platform/base/clock.h).

#include <memory>
#include <string>

#include "platform/base/win_types.h"

namespace platform {

class Event {
public:
    enum class Mode { ManualReset, AutoReset };

    // An invalid handle: every wait on it fails at once.
    Event() = default;
    static Event Create(Mode mode, bool initiallySignalled = false);
    // Creates the event of that name, or opens it when it exists already.
    static Event CreateNamed(const std::wstring& name, Mode mode, bool initiallySignalled = false);
    // Opens an existing named event; invalid when there is none.
    static Event OpenNamed(const std::wstring& name);

    bool valid() const { return state_ != nullptr; }
    void Set() const;
    void Reset() const;
    // WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT when `ms` passed, WAIT_FAILED when invalid.
    DWORD Wait(DWORD ms = INFINITE) const;
    // Releases this handle (the event lives on while other handles hold it).
    void Close() { state_.reset(); }

    friend bool operator==(const Event& a, const Event& b) { return a.state_ == b.state_; }

    struct State;  // opaque

private:
    explicit Event(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace platform
