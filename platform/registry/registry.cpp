/*
 * Implements the Win32-style registry calls and the shell's helpers on top of the current
 * RegistryStore. A key handle is an opaque number mapped to a full key path under a mutex, and is
 * never dereferenced. Each call turns its handle, or its root plus subkey, into a path before
 * asking the store. The two roots resolve to fixed names without being in the map, so they need no
 * opening or closing. Reg* calls return Win32 codes, while the Registry* helpers give the same
 * errors as HRESULTs and open no handle.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/registry/registry_store.h"

namespace {

using platform::CurrentRegistryStore;
using platform::RegistryValue;

// Open keys are numbered handles: a closed or made-up handle is found invalid, never followed.
std::mutex g_handleMutex;
// A closed handle's entry is erased, so any later use of it fails the lookup with
// ERROR_INVALID_HANDLE instead of reaching a path.
std::unordered_map<std::uintptr_t, std::wstring> g_openKeys;  // handle -> full key path
// Numbers only grow, so a closed handle's number is not handed out again until the counter wraps.
std::uintptr_t g_nextHandle = 1;

// The roots map to their fixed names without taking the lock. Any other handle must be in
// g_openKeys, and nullopt tells callers to answer ERROR_INVALID_HANDLE.
std::optional<std::wstring> KeyPathOf(HKEY key) {
    if (key == HKEY_CURRENT_USER) {
        return std::wstring(platform::kCurrentUserRootName);
    }
    if (key == HKEY_LOCAL_MACHINE) {
        return std::wstring(platform::kLocalMachineRootName);
    }
    std::lock_guard<std::mutex> guard(g_handleMutex);
    const auto found = g_openKeys.find(reinterpret_cast<std::uintptr_t>(key));
    if (found == g_openKeys.end()) {
        return std::nullopt;
    }
    return found->second;
}

HKEY NewHandle(std::wstring path) {
    std::lock_guard<std::mutex> guard(g_handleMutex);
    std::uintptr_t id = g_nextHandle++;
    // Skips 0 (a null HKEY), the addresses of the two root objects and any number still open. The
    // last check only matters once the counter has wrapped.
    while (id == 0 || reinterpret_cast<HKEY>(id) == HKEY_CURRENT_USER ||
           reinterpret_cast<HKEY>(id) == HKEY_LOCAL_MACHINE || g_openKeys.count(id) > 0) {
        id = g_nextHandle++;
    }
    g_openKeys.emplace(id, std::move(path));
    return reinterpret_cast<HKEY>(id);
}

// A null name becomes the empty name, which is the key's default value.
std::wstring NameOf(const wchar_t* name) {
    return name ? std::wstring(name) : std::wstring();
}

// Resolves `key` + `subKey` to a full path, or answers the Win32 error.
LONG ResolvePath(HKEY key, const wchar_t* subKey, std::wstring& path) {
    const auto base = KeyPathOf(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    // A null subkey joins as the empty one, giving the base key's own path. A path JoinKeyPath
    // refuses becomes ERROR_INVALID_PARAMETER.
    const auto joined = platform::JoinKeyPath(*base, subKey ? subKey : L"");
    if (!joined) {
        return ERROR_INVALID_PARAMETER;
    }
    path = *joined;
    return ERROR_SUCCESS;
}

// The value as the caller gave it, in the one form the store keeps.
LONG MakeValue(const wchar_t* valueName, DWORD type, const BYTE* data, DWORD size,
               RegistryValue& value) {
    // Null data is accepted only with size 0, which stores an empty value.
    if (!data && size > 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (type == REG_SZ) {
        // REG_SZ data is rebuilt through StringValueText and MakeStringValue, so the store keeps
        // the text in the form MakeStringValue gives, not the caller's raw bytes.
        const std::vector<BYTE> bytes(data, data + size);
        value = platform::MakeStringValue(NameOf(valueName), platform::StringValueText(bytes));
        return ERROR_SUCCESS;
    }
    // REG_DWORD must be exactly 4 bytes. Every other type, REG_BINARY and REG_NONE included, is
    // stored byte for byte under the given type.
    if (type == REG_DWORD && size != sizeof(DWORD)) {
        return ERROR_INVALID_PARAMETER;
    }
    value.name = NameOf(valueName);
    value.type = type;
    value.data.assign(data, data + size);
    return ERROR_SUCCESS;
}

HRESULT ToHresult(LONG error) {
    return HRESULT_FROM_WIN32(error);
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD /*options*/, DWORD /*access*/,
                  HKEY* result) {
    // *result is cleared before any check, so a failed call never leaves an earlier handle in it.
    // A handle is made only for a key the store says exists, and each open makes a new handle even
    // for the same path.
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::wstring path;
    if (const LONG error = ResolvePath(key, subKey, path); error != ERROR_SUCCESS) {
        return error;
    }
    if (!CurrentRegistryStore().KeyExists(path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = NewHandle(std::move(path));
    return ERROR_SUCCESS;
}

// The store creates the key, and RegCreateKeyEx reports `disposition` only after the store
// succeeded.
LONG RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD /*reserved*/, wchar_t* /*keyClass*/,
                    DWORD /*options*/, DWORD /*access*/, void* /*securityAttributes*/, HKEY* result,
                    DWORD* disposition) {
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::wstring path;
    if (const LONG error = ResolvePath(key, subKey, path); error != ERROR_SUCCESS) {
        return error;
    }
    bool created = false;
    if (const LONG error = CurrentRegistryStore().CreateKey(path, &created);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = NewHandle(std::move(path));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // The roots are never in the map, so closing them always succeeds and does nothing. Any other
    // handle closes once; a second close gives ERROR_INVALID_HANDLE.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(g_handleMutex);
    return g_openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) > 0 ? ERROR_SUCCESS
                                                                       : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD* /*reserved*/, DWORD* type,
                     BYTE* data, DWORD* size) {
    // A buffer without a size pointer is refused before anything is looked up.
    if (data && !size) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto path = KeyPathOf(key);
    if (!path) {
        return ERROR_INVALID_HANDLE;
    }
    RegistryValue value;
    if (const LONG error = CurrentRegistryStore().QueryValue(*path, NameOf(valueName), &value);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (type) {
        *type = value.type;
    }
    // With no size pointer, only the type is reported.
    if (!size) {
        return ERROR_SUCCESS;
    }
    const auto needed = static_cast<DWORD>(value.data.size());
    // *size gets the needed byte count as soon as the value is found, even when the buffer proves
    // too small, so the caller can retry. A 10-byte value with *size 4 returns ERROR_MORE_DATA
    // with *size 10 and the buffer untouched.
    const DWORD available = *size;
    *size = needed;
    if (!data) {
        return ERROR_SUCCESS;
    }
    if (available < needed) {
        return ERROR_MORE_DATA;
    }
    if (needed > 0) {
        std::memcpy(data, value.data.data(), needed);
    }
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD /*reserved*/, DWORD type,
                   const BYTE* data, DWORD size) {
    // The handle is checked before the data, so a bad handle is reported even when the data is
    // also invalid.
    const auto path = KeyPathOf(key);
    if (!path) {
        return ERROR_INVALID_HANDLE;
    }
    RegistryValue value;
    if (const LONG error = MakeValue(valueName, type, data, size, value); error != ERROR_SUCCESS) {
        return error;
    }
    return CurrentRegistryStore().SetValue(*path, std::move(value));
}

LONG RegDeleteValue(HKEY key, const wchar_t* valueName) {
    const auto path = KeyPathOf(key);
    if (!path) {
        return ERROR_INVALID_HANDLE;
    }
    return CurrentRegistryStore().DeleteValue(*path, NameOf(valueName));
}

// *data is zeroed before any other check, so every later failure leaves 0. The value must be
// REG_DWORD and exactly 4 bytes, otherwise the call gives ERROR_INVALID_DATATYPE.
HRESULT RegistryGetDWORD(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD* data) {
    if (!data) {
        return E_INVALIDARG;
    }
    *data = 0;
    std::wstring path;
    if (const LONG error = ResolvePath(root, subKey, path); error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    RegistryValue value;
    if (const LONG error = CurrentRegistryStore().QueryValue(path, NameOf(valueName), &value);
        error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) {
        return ToHresult(ERROR_INVALID_DATATYPE);
    }
    std::memcpy(data, value.data.data(), sizeof(DWORD));
    return S_OK;
}

HRESULT RegistryGetString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* data,
                          UINT maxChars) {
    if (!data || maxChars == 0) {
        return E_INVALIDARG;
    }
    // The buffer starts as the empty text once it is known to be usable, so every later failure
    // leaves it empty.
    data[0] = L'\0';
    std::wstring path;
    if (const LONG error = ResolvePath(root, subKey, path); error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    RegistryValue value;
    if (const LONG error = CurrentRegistryStore().QueryValue(path, NameOf(valueName), &value);
        error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    if (value.type != REG_SZ) {
        return ToHresult(ERROR_INVALID_DATATYPE);
    }
    const std::wstring text = platform::StringValueText(value.data);
    // The text plus its terminator must fit in maxChars. With maxChars 5, a 4-character text fits
    // and a 5-character text gives ERROR_MORE_DATA.
    if (text.size() >= maxChars) {
        return ToHresult(ERROR_MORE_DATA);
    }
    std::memcpy(data, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

HRESULT RegistrySetDWORD(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD data) {
    // No handle is opened; the resolved path goes straight to the store.
    std::wstring path;
    if (const LONG error = ResolvePath(root, subKey, path); error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    return ToHresult(
        CurrentRegistryStore().SetValue(path, platform::MakeDwordValue(NameOf(valueName), data)));
}

HRESULT RegistrySetString(HKEY root, const wchar_t* subKey, const wchar_t* valueName,
                          const wchar_t* data) {
    // A null string is refused rather than stored as an empty one.
    if (!data) {
        return E_INVALIDARG;
    }
    std::wstring path;
    if (const LONG error = ResolvePath(root, subKey, path); error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    return ToHresult(
        CurrentRegistryStore().SetValue(path, platform::MakeStringValue(NameOf(valueName), data)));
}

HRESULT RegistryDeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName) {
    std::wstring path;
    if (const LONG error = ResolvePath(root, subKey, path); error != ERROR_SUCCESS) {
        return ToHresult(error);
    }
    return ToHresult(CurrentRegistryStore().DeleteValue(path, NameOf(valueName)));
}
