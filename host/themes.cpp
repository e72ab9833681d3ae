#include <string>

#include "host/reader_settings.h"
#include "host/reader_settings_keys.h"
#include "platform/registry/registry.h"

namespace {

// Names and key paths are limited to this many characters with the terminator.
constexpr UINT kMaxChars = 260;

std::wstring ReadThemeString(const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[kMaxChars] = {};
    RegistryGetString(HKEY_CURRENT_USER, key, name, buffer, kMaxChars);
    return buffer;
}

DWORD ReadThemeDword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    RegistryGetDWORD(HKEY_CURRENT_USER, key, name, &value);
    return value;
}

}  // namespace

Theme::Theme() = default;
Theme::~Theme() = default;

void ReaderSettings::GetActiveDayTheme(std::wstring& name) {
    name = ReadThemeString(kReaderThemesKey, L"ActiveDayTheme");
}

void ReaderSettings::GetActiveNightTheme(std::wstring& name) {
    name = ReadThemeString(kReaderThemesKey, L"ActiveNightTheme");
}

// An empty name leaves the path ending in '\', which the registry ignores: the values stored
// directly under the Themes key are read, and that is the theme the style sheet uses.
bool ReaderSettings::LoadTheme(Theme& theme, const wchar_t* name) {
    std::wstring keyPath = std::wstring(kReaderThemesKey) + L"\\" + (name ? name : L"");
    if (keyPath.size() > kMaxChars - 1) {
        keyPath.resize(kMaxChars - 1);
    }
    const wchar_t* key = keyPath.c_str();
    theme.ThemeName = ReadThemeString(key, L"ThemeName");
    theme.TextColour = ReadThemeDword(key, L"TextColour");
    theme.PageColour = ReadThemeDword(key, L"PageColour");
    theme.LinkColour = ReadThemeDword(key, L"LinkColour");
    theme.SelectionColour = ReadThemeDword(key, L"SelectionColour");
    theme.Custom = ReadThemeDword(key, L"Custom") != 0;
    theme.Alpha = ReadThemeDword(key, L"Alpha");
    theme.cwx = ReadThemeDword(key, L"cwx");
    theme.cwy = ReadThemeDword(key, L"cwy");
    theme.keyName = name ? name : L"";
    return !theme.ThemeName.empty();
}
