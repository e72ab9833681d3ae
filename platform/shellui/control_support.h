#pragma once

// What the shell's own controls ("EDIT", the list view) share: their state object in the
// window's first word, the font they draw in, and their class registration.

#include "platform/gdi/gdi.h"
#include "platform/win/window.h"

namespace platform {

// The font a control draws in until it is given one (WM_SETFONT): the system's face at 11
// pixels per 96 dpi, scaled to the screen; deleted with its owner.
class ControlFont {
public:
    ControlFont();
    ~ControlFont();
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

    // The font the control was given, else this one.
    HFONT For(HWND hwnd) const;

private:
    HFONT font_;
};

// The width and height of text in a font (count 0: the font's line height).
SIZE MeasureText(HFONT font, const wchar_t* text, int count);

// A control's state lives from WM_NCCREATE to WM_NCDESTROY in its first window word.
template <typename State>
State* ControlStateOf(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtr(hwnd, 0));
}
template <typename State>
State* AttachControlState(HWND hwnd) {
    auto* state = new State;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return state;
}
template <typename State>
void DestroyControlState(HWND hwnd, State* state) {
    SetWindowLongPtr(hwnd, 0, 0);
    delete state;
}

// Registers a control's class; true when the class exists (registering again is harmless).
bool RegisterControlClass(LPCWSTR name, WNDPROC proc, HBRUSH background);

}  // namespace platform
