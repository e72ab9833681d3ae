#pragma once

// The registry's content in memory: keys by full path (the root's name first, parts joined by
// '\'), each with its values. Names are kept as they were first written and compared folded to
// lower case, so "Software\Trace" and "SOFTWARE\trace" meet.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

inline constexpr std::wstring_view kCurrentUserRootName = L"HKEY_CURRENT_USER";
inline constexpr std::wstring_view kLocalMachineRootName = L"HKEY_LOCAL_MACHINE";

struct RegistryValue {
    std::wstring name;
    DWORD type = 0;
    // For REG_SZ the wide characters and a terminating null, as the program reads them.
    std::vector<BYTE> data;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// A REG_SZ value holding `text`.
RegistryValue MakeStringValue(std::wstring name, std::wstring_view text);
RegistryValue MakeDwordValue(std::wstring name, DWORD number);
// The text of a REG_SZ value: its characters up to the first null.
std::wstring StringValueText(const std::vector<BYTE>& data);

// Names compare without case.
std::wstring FoldName(std::wstring_view name);

// True for a key name part: not empty, at most 255 characters, no '\', no control character
// and nothing outside Unicode.
bool IsValidKeyPart(std::wstring_view part);

// `base` followed by the parts of `subKey`; empty parts (a leading, doubled or trailing '\')
// are skipped. Nothing when a part is not a valid key name.
std::optional<std::wstring> JoinKeyPath(std::wstring_view base, std::wstring_view subKey);

struct RegistryKey {
    std::wstring path;                             // as first written
    std::map<std::wstring, RegistryValue> values;  // by folded name

    friend bool operator==(const RegistryKey&, const RegistryKey&) = default;
};

class RegistryTree {
public:
    // The roots always exist.
    bool HasKey(std::wstring_view path) const;
    // Creates the key and every missing parent; true when the key itself was new.
    bool CreateKey(std::wstring_view path);
    const RegistryValue* FindValue(std::wstring_view path, std::wstring_view name) const;
    // Creates the key when it is missing.
    void SetValue(std::wstring_view path, RegistryValue value);
    bool DeleteValue(std::wstring_view path, std::wstring_view name);

    // By folded path, so a parent comes before its children.
    const std::map<std::wstring, RegistryKey>& keys() const { return keys_; }

    friend bool operator==(const RegistryTree&, const RegistryTree&) = default;

private:
    std::map<std::wstring, RegistryKey> keys_;
};

}  // namespace platform
