#include "platform/base/handles.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace {

thread_local DWORD t_lastError = 0;

std::mutex g_mutex;
std::map<std::uintptr_t, std::function<void()>> g_handles;
// Handles count up from an odd base and never repeat, so a closed handle stays invalid and
// no handle is mistaken for a small integer or a pointer.
std::uintptr_t g_next = 0x4B000001;

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

BOOL CloseHandle(HANDLE handle) {
    std::function<void()> close;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == g_handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        close = std::move(it->second);
        g_handles.erase(it);
    }
    if (close) {
        close();
    }
    return TRUE;
}

namespace platform {

HANDLE RegisterHandle(std::function<void()> close) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::uintptr_t value = g_next;
    g_next += 2;
    g_handles[value] = std::move(close);
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace platform
