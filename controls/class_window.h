#pragma once

// Window classes that anyone creates by name (CreateWindowEx with the class), each window with
// an object of its own behind it: made at WM_NCCREATE, handed every message through its
// Process, deleted after WM_NCDESTROY. The system's controls of the phone work this way.

#include <string_view>

#include "platform/win/win.h"

// The window procedure of such a class; T has T(HWND) and LRESULT Process(UINT, WPARAM, LPARAM).
template <class T>
LRESULT ClassWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new T(hwnd)));
    }
    auto* object = reinterpret_cast<T*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!object) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        delete object;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    return object->Process(msg, wParam, lParam);
}

// Registers `className` with ClassWindowProc<T>; a class of that name registered before stays
// as it is (RegisterClass refuses a second one).
template <class T>
void RegisterClassWindow(LPCWSTR className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClassWindowProc<T>;
    wc.lpszClassName = className;
    RegisterClass(&wc);
}

// The object behind a window of the class `className` (whose procedure is ClassWindowProc<T>);
// null for any other window.
template <class T>
T* ClassWindowObject(HWND hwnd, LPCWSTR className) {
    wchar_t name[64] = {};
    if (!IsWindow(hwnd) || !GetClassName(hwnd, name, 64) || std::wstring_view(name) != className) {
        return nullptr;
    }
    return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}
