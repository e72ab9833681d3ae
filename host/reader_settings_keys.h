#pragma once

// Where the reader's settings and themes live in the registry (HKCU).

inline constexpr const wchar_t* kReaderSettingsKey =
    L"Software\\Vellinghast\\ZAdezAzuded\\Settings";
inline constexpr const wchar_t* kReaderThemesKey =
    L"Software\\Vellinghast\\ZAdezAzuded\\Settings\\Themes";
