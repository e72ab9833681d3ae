#pragma once

// Named mutexes between processes, for the rule of one running program per data home, and
// finding and raising the window of the process that holds one.
//
// A named mutex is a lock file in the data home (flock, opened close-on-exec, so the kernel
// releases it when its process dies or replaces itself). The process that holds it answers on
// a UNIX socket named after the data home and the mutex name (abstract, so nothing is left
// behind by a crash; only processes of the same user are answered). A process that found a
// mutex held elsewhere finds that process's top-level windows through FindWindow (also after
// closing its handle), and
// SetForegroundWindow on such a handle (also with its lowest bit set, as the phone's programs
// pass it) brings that process's window, and its real window on the desktop, to the front.

#include <string>

#include "platform/base/handles.h"
#include "platform/win/win_defs.h"

// The mutex of that name: GetLastError is 0 when this call made it (this process holds it
// until the handle is closed or the process ends) and ERROR_ALREADY_EXISTS (183) when another
// process holds it. Null with ERROR_INVALID_HANDLE (6) when something else has the name (the
// lock file is a folder, a link...), ERROR_ACCESS_DENIED (5) when it cannot be made. A null
// or empty name gives a mutex of this process alone.
HANDLE CreateMutex(void* security, BOOL initialOwner, LPCWSTR name);

namespace platform {

// The lock file behind a named mutex in the current data home.
std::string NamedMutexLockPath(const std::wstring& name);

}  // namespace platform
