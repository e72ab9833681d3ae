/*
 * Wraps the open, query or set, and close steps for binary values. The result is the failing open
 * or create code, else the code of the value call.
 */
#include "foundation/platform_utils_registry.h"

LONG RegGetBinary(HKEY root, const wchar_t* subKey, const wchar_t* valueName, BYTE* data,
                  DWORD* size) {
    HKEY key = nullptr;
    if (const LONG error = RegOpenKeyEx(root, subKey, 0, KEY_READ, &key); error != ERROR_SUCCESS) {
        return error;
    }
    const LONG result = RegQueryValueEx(key, valueName, nullptr, nullptr, data, size);
    // The key is closed whatever the query returned, so a failed query leaves no open key.
    RegCloseKey(key);
    return result;
}

LONG RegSetBinary(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const BYTE* data,
                  DWORD size) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, subKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        // When opening fails the key is created instead, as non-volatile, which keeps it across
        // restarts.
        if (const LONG error = RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_WRITE, nullptr, &key, nullptr);
            error != ERROR_SUCCESS) {
            return error;
        }
    }
    const LONG result = RegSetValueEx(key, valueName, 0, REG_BINARY, data, size);
    RegCloseKey(key);
    return result;
}
