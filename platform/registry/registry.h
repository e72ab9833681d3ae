#pragma once

// The registry as the program's code uses it: two roots (HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE), keys that hold DWORD, string and binary values, and the shell's helpers
// that read, write and delete one value by key path. Key and value names compare without case;
// a key path may use '\' between its parts, and empty parts (a trailing '\') are ignored.
//
// Values live in one text file per user in the data home (registry_store.h), except the
// connection state under HKLM System\State, which is read live from the network interfaces
// (system_state.h). String values are wide texts; their sizes, like all value sizes, are in
// bytes and include the terminating null character.
//
// Every function is safe to call from any thread.

#include <cstdint>

#include "platform/base/win_types.h"

// A key handle: one of the two roots, or the number of an open key (never followed).
struct HKEY__ {
    int unused;
};
using HKEY = HKEY__*;

namespace platform::registry_roots {
inline HKEY__ currentUser{};
inline HKEY__ localMachine{};
}  // namespace platform::registry_roots

// Constants from the start, so that code running during static initialisation sees them.
inline constexpr HKEY HKEY_CURRENT_USER = &platform::registry_roots::currentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &platform::registry_roots::localMachine;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Access rights are accepted and not enforced, as on the phone.
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_INVALID_DATATYPE = 1804;

// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when the key does not exist, ERROR_INVALID_HANDLE for a
// root that is not a key. A null or empty subkey opens the key itself again.
LONG RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD options, DWORD access, HKEY* result);

// Opens the key, creating it and every missing parent first. `disposition` (optional) tells
// which happened. A part holding a control character gives ERROR_INVALID_PARAMETER.
LONG RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass,
                    DWORD options, DWORD access, void* securityAttributes, HKEY* result,
                    DWORD* disposition);

LONG RegCloseKey(HKEY key);

// Reads a value (a null or empty name is the key's default value). `*size` holds the buffer's
// size in bytes and receives the value's size. With no buffer only the size is reported;
// a buffer too small gives ERROR_MORE_DATA and is left as it was; an absent value gives
// ERROR_FILE_NOT_FOUND.
LONG RegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);

// Writes a value. A REG_SZ value is taken up to its first null character (or the end of the
// data); a REG_DWORD value must be 4 bytes.
LONG RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);

LONG RegDeleteValue(HKEY key, const wchar_t* valueName);

// The shell's one-call helpers. Reading a DWORD gives 0, and reading a string gives the empty
// text, whenever the value cannot be read (absent, of another type, or, for a string, longer
// than `maxChars` - 1 characters), so that a caller's preset of 0 or "" stands.
HRESULT RegistryGetDWORD(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD* data);
HRESULT RegistryGetString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* data,
                          UINT maxChars);
// Creates the key when it is missing.
HRESULT RegistrySetDWORD(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD data);
HRESULT RegistrySetString(HKEY root, const wchar_t* subKey, const wchar_t* valueName,
                          const wchar_t* data);
HRESULT RegistryDeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName);
