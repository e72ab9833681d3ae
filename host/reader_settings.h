#pragma once

// The reader's settings: DWORD values under HKCU Software\Vellinghast\ZAdezAzuded\Settings, read
// afresh by every getter and written at once by every setter, so a choice made in the settings
// view reaches the next reader and the next user style sheet. Absent values read as 0.

#include <string>

#include "host/theme.h"
#include "platform/base/win_types.h"

// String-table ids of the first label of each multi-valued setting (language module).
inline constexpr UINT IDS_FONT_NAMES = 2041;
inline constexpr UINT IDS_FONT_SIZES = 2049;
inline constexpr UINT IDS_LINE_SPACINGS = 2055;
inline constexpr UINT IDS_MARGINS = 2059;
inline constexpr UINT IDS_ORIENTATIONS = 2064;
inline constexpr UINT IDS_PAGE_TURN_GESTURES = 2069;
inline constexpr UINT IDS_SELECTION_ACTIONS = 2073;

class ReaderSettings {
public:
    // Created at first use. On a machine where the Settings key does not exist yet, that first
    // use writes the values the style sheet treats as defaults (see the constructor).
    static ReaderSettings* GetInstance();
    // Deletes the instance (program exit); the next GetInstance creates a new one.
    static void DeleteInstance();

    virtual ~ReaderSettings();
    ReaderSettings(const ReaderSettings&) = delete;
    ReaderSettings& operator=(const ReaderSettings&) = delete;

    int GetFont();
    HRESULT SetFont(int value);
    int GetFontSize();
    HRESULT SetFontSize(int value);
    int GetLineSpacing();
    HRESULT SetLineSpacing(int value);
    int GetMargins();
    HRESULT SetMargins(int value);
    bool GetJustification();
    HRESULT SetJustification(bool value);
    bool GetUseNightTheme();
    HRESULT SetUseNightTheme(bool value);
    int GetOrientation();
    HRESULT SetOrientation(int value);
    int GetPageTurnGesture();
    HRESULT SetPageTurnGesture(int value);
    bool GetAnimatePageTurn();
    HRESULT SetAnimatePageTurn(bool value);
    bool GetAlwaysShowStatusBar();
    HRESULT SetAlwaysShowStatusBar(bool value);
    int GetWhenSelectingText();
    HRESULT SetWhenSelectingText(int value);

    // The label string id of an offered value; 0 for a value the setting does not offer.
    static UINT GetFontLabelId(int value);
    static UINT GetFontSizeLabelId(int value);
    static UINT GetLineSpacingLabelId(int value);
    static UINT GetMarginsLabelId(int value);
    static UINT GetOrientationLabelId(int value);
    static UINT GetPageTurnGestureLabelId(int value);
    static UINT GetWhenSelectingTextLabelId(int value);

    // The theme names stored under the Themes key; empty when absent.
    void GetActiveDayTheme(std::wstring& name);
    void GetActiveNightTheme(std::wstring& name);
    // Fills `theme` from the Themes key's subkey `name` (an empty name reads the values stored
    // directly under the Themes key); true when it has a ThemeName.
    bool LoadTheme(Theme& theme, const wchar_t* name);

    // Regenerates Books/userStyle.css from LineSpacing, Font, Margins and the theme stored
    // directly under the Themes key. True when at least one rule was produced; `folder` (the
    // sheet's folder with its trailing '/') is set only then. Settings at their defaults leave
    // the file alone and answer false.
    bool WriteUserStyleSheet(std::string& folder);
    // Appends `rule` to the file; a file that cannot be opened gets nothing.
    static void AppendToFile(const char* path, const char* rule);

private:
    ReaderSettings();
};
