/*
 * Keeps each reader setting as a DWORD under kReaderSettingsKey in HKEY_CURRENT_USER and reads it
 * anew on every Get, with no caching. Flags are stored as 0 or 1 and read back as nonzero.
 * GetInstance creates a single instance lazily under a mutex, and DeleteInstance destroys it. The
 * constructor seeds three values when the key is missing. The label methods map a stored index to
 * a resource identifier through fixed tables, giving 0 outside a table.
 */
#include "host/reader_settings.h"

#include <iterator>
#include <mutex>

#include "host/reader_settings_keys.h"
#include "platform/registry/registry.h"

namespace {

// Guards only the creation and deletion of the instance; callers use the returned pointer without
// it, so DeleteInstance must not run while another thread still uses the settings.
std::mutex instanceMutex;
ReaderSettings* instance = nullptr;

int ReadIndex(const wchar_t* name) {
    // Starts at 0 and the call's result is ignored, so the function returns whatever the variable
    // holds after the call.
    DWORD value = 0;
    RegistryGetDWORD(HKEY_CURRENT_USER, kReaderSettingsKey, name, &value);
    return static_cast<int>(value);
}

bool ReadFlag(const wchar_t* name) {
    return ReadIndex(name) != 0;
}

HRESULT WriteIndex(const wchar_t* name, int value) {
    return RegistrySetDWORD(HKEY_CURRENT_USER, kReaderSettingsKey, name, static_cast<DWORD>(value));
}

HRESULT WriteFlag(const wchar_t* name, bool value) {
    return WriteIndex(name, value ? 1 : 0);
}

template <std::size_t N>
UINT LabelFrom(const UINT (&labels)[N], int value) {
    // Example: for a six-entry table, -1 and 6 both give 0, and 5 gives the last entry.
    if (value < 0 || static_cast<std::size_t>(value) >= N) {
        return 0;
    }
    return labels[value];
}

}  // namespace

ReaderSettings* ReaderSettings::GetInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    // The first call in the process constructs the settings, which may write the registry
    // defaults.
    if (!instance) {
        instance = new ReaderSettings();
    }
    return instance;
}

void ReaderSettings::DeleteInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete instance;
    instance = nullptr;
}

// The phone's installer wrote the defaults; here nobody does, and a registry without them reads
// 0 everywhere: lines at 80% overlap and the page is set in Arial, with the font picker hidden so
// the user could not undo it. So a machine without the Settings key gets the values the style
// sheet treats as defaults (line spacing 1, font 8, margins 2) once.
ReaderSettings::ReaderSettings() {
    HKEY key = nullptr;
    // Only the key's existence is tested, and the key is closed at once; an existing key that
    // lacks some values still reads 0 for them.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kReaderSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    // Write results are ignored; the key is tested again at the next construction.
    WriteIndex(L"LineSpacing", 1);
    WriteIndex(L"Font", 8);
    WriteIndex(L"Margins", 2);
}

ReaderSettings::~ReaderSettings() = default;

int ReaderSettings::GetFont() {
    return ReadIndex(L"Font");
}
HRESULT ReaderSettings::SetFont(int value) {
    return WriteIndex(L"Font", value);
}
int ReaderSettings::GetFontSize() {
    return ReadIndex(L"FontSize");
}
HRESULT ReaderSettings::SetFontSize(int value) {
    return WriteIndex(L"FontSize", value);
}
int ReaderSettings::GetLineSpacing() {
    return ReadIndex(L"LineSpacing");
}
HRESULT ReaderSettings::SetLineSpacing(int value) {
    return WriteIndex(L"LineSpacing", value);
}
int ReaderSettings::GetMargins() {
    return ReadIndex(L"Margins");
}
HRESULT ReaderSettings::SetMargins(int value) {
    return WriteIndex(L"Margins", value);
}
bool ReaderSettings::GetJustification() {
    return ReadFlag(L"Justification");
}
HRESULT ReaderSettings::SetJustification(bool value) {
    return WriteFlag(L"Justification", value);
}
bool ReaderSettings::GetUseNightTheme() {
    return ReadFlag(L"UseNightTheme");
}
HRESULT ReaderSettings::SetUseNightTheme(bool value) {
    return WriteFlag(L"UseNightTheme", value);
}
int ReaderSettings::GetOrientation() {
    return ReadIndex(L"Orientation");
}
HRESULT ReaderSettings::SetOrientation(int value) {
    return WriteIndex(L"Orientation", value);
}
int ReaderSettings::GetPageTurnGesture() {
    return ReadIndex(L"PageTurnGesture");
}
HRESULT ReaderSettings::SetPageTurnGesture(int value) {
    return WriteIndex(L"PageTurnGesture", value);
}
bool ReaderSettings::GetAnimatePageTurn() {
    return ReadFlag(L"AnimatePageTurn");
}
HRESULT ReaderSettings::SetAnimatePageTurn(bool value) {
    return WriteFlag(L"AnimatePageTurn", value);
}
bool ReaderSettings::GetAlwaysShowStatusBar() {
    return ReadFlag(L"AlwaysShowStatusBar");
}
HRESULT ReaderSettings::SetAlwaysShowStatusBar(bool value) {
    return WriteFlag(L"AlwaysShowStatusBar", value);
}
int ReaderSettings::GetWhenSelectingText() {
    return ReadIndex(L"WhenSelectingText");
}
HRESULT ReaderSettings::SetWhenSelectingText(int value) {
    return WriteIndex(L"WhenSelectingText", value);
}

UINT ReaderSettings::GetFontLabelId(int value) {
    // Nine entries, so Font indexes 0 to 8 have labels, and the seeded default 8 takes the last
    // one.
    static constexpr UINT labels[] = {2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 2061};
    return LabelFrom(labels, value);
}
UINT ReaderSettings::GetFontSizeLabelId(int value) {
    static constexpr UINT labels[] = {2049, 2050, 2051, 2052, 2053, 2054};
    return LabelFrom(labels, value);
}
UINT ReaderSettings::GetLineSpacingLabelId(int value) {
    static constexpr UINT labels[] = {2055, 2056, 2057, 2058};
    return LabelFrom(labels, value);
}
// Margins 2 to 4 borrow the line-spacing labels and 5 a font-size label.
UINT ReaderSettings::GetMarginsLabelId(int value) {
    static constexpr UINT labels[] = {2059, 2060, 2056, 2057, 2058, 2053};
    return LabelFrom(labels, value);
}
UINT ReaderSettings::GetOrientationLabelId(int value) {
    static constexpr UINT labels[] = {2064, 2065, 2066, 2067, 2068};
    return LabelFrom(labels, value);
}
UINT ReaderSettings::GetPageTurnGestureLabelId(int value) {
    static constexpr UINT labels[] = {2069, 2070, 2071, 2072};
    return LabelFrom(labels, value);
}
UINT ReaderSettings::GetWhenSelectingTextLabelId(int value) {
    static constexpr UINT labels[] = {2073, 2074, 2075, 2076, 2077, 2078, 2079};
    return LabelFrom(labels, value);
}
