#pragma once

// Kernel object handles (named mutexes, ...) and the thread's last error, as the program's
// Win32-flavoured code reads them. A handle is closed once; closing it again, or closing a
// value that never was a handle, fails with ERROR_INVALID_HANDLE.

#include <functional>

#include "platform/base/win_types.h"

using HANDLE = void*;

inline constexpr LONG ERROR_ALREADY_EXISTS = 183;

// The calling thread's last error, set by the calls that document it.
DWORD GetLastError();
void SetLastError(DWORD error);

BOOL CloseHandle(HANDLE handle);

namespace platform {

// A new handle whose closing runs `close` (once, on the closing thread).
HANDLE RegisterHandle(std::function<void()> close);

}  // namespace platform
