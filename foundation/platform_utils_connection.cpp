/*
 * Reads connection state from HKLM values through the registry helpers. It ignores their result
 * codes and starts from zero or an empty text.
 */
#include "foundation/platform_utils_connection.h"

#include "platform/registry/registry.h"

namespace {

DWORD ReadStateDword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, name, &value);
    return value;
}

}  // namespace

bool IsWifiConnected() {
    if ((ReadStateDword(L"System\\State\\Hardware", L"Wifi") & 0x10) == 0) {
        return false;
    }
    // The buffer starts zeroed, so when nothing is written into it the first character stays empty
    // and Wi-Fi counts as not connected.
    wchar_t descriptions[260] = {};
    RegistryGetString(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Network", L"Descriptions",
                      descriptions, 260);
    return descriptions[0] != L'\0';
}

bool IsDesktopConnected() {
    return ReadStateDword(L"System\\State\\Connections\\Desktop", L"Count") != 0;
}

bool IsCellularConnected() {
    return ReadStateDword(L"System\\State\\Phone", L"Cellular System Connected") != 0;
}
