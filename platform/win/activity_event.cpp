/*
 * Creates or opens the key HKLM System\GWE and stores the activity event's name there as the
 * REG_SZ value "ActivityEvent". The size is in bytes and counts the terminating null: a
 * 10-character name writes 22 bytes.
 */
#include "platform/win/activity_event.h"

#include <cwchar>

#include "platform/registry/registry.h"
#include "platform/win/system.h"

namespace platform {

bool PublishActivityEventName() {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"System\\GWE", 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD size = static_cast<DWORD>((std::wcslen(kActivityEventName) + 1) * sizeof(wchar_t));
    const LONG result = RegSetValueEx(key, L"ActivityEvent", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(kActivityEventName), size);
    // The key is closed whether the write succeeded or not.
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

}  // namespace platform
