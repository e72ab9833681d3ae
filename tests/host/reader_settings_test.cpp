// Reading settings over the registry: defaults on a new machine, getters and setters, label
// ids and themes.

#include "host/reader_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/reader_settings_keys.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

namespace {

// Reads the DWORD straight from the registry, bypassing ReaderSettings. 0xDEAD stands for "absent
// or unreadable", so a test can tell a value never written apart from a stored 0.
DWORD Stored(const wchar_t* name) {
    DWORD value = 0xDEAD;
    if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, kReaderSettingsKey, name, &value))) {
        return 0xDEAD;
    }
    return value;
}

// Each test runs on its own in-memory registry. The destructor body runs before registry_ is
// destroyed, so the singleton is deleted first, and the next test's GetInstance reads that test's
// fresh registry.
class ReaderSettingsTest : public ::testing::Test {
protected:
    ~ReaderSettingsTest() override { ReaderSettings::DeleteInstance(); }
    ReaderSettings& Settings() { return *ReaderSettings::GetInstance(); }

    platform::ScopedMemoryRegistry registry_;
};

// The installer of the phone wrote these; on Linux the first use does, or every value would
// read 0 (80% line spacing, Arial).
TEST_F(ReaderSettingsTest, ANewMachineGetsTheStyleSheetDefaults) {
    // Defaults: line spacing 1, font 8, margins 2, font size 0, gesture 0 and no animated page
    // turn. With these, WriteUserStyleSheet answers false and reports no folder.
    ReaderSettings& settings = Settings();
    EXPECT_EQ(settings.GetLineSpacing(), 1);
    EXPECT_EQ(settings.GetFont(), 8);
    EXPECT_EQ(settings.GetMargins(), 2);
    EXPECT_EQ(settings.GetFontSize(), 0);
    EXPECT_EQ(settings.GetPageTurnGesture(), 0);
    EXPECT_FALSE(settings.GetAnimatePageTurn());
    std::string folder;
    EXPECT_FALSE(settings.WriteUserStyleSheet(folder));
}

TEST_F(ReaderSettingsTest, AnExistingKeyIsLeftAsItIs) {
    // Creating the key before the first GetInstance keeps the defaults from being written.
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kReaderSettingsKey, L"FontSize", 3), S_OK);
    ReaderSettings& settings = Settings();
    EXPECT_EQ(settings.GetFontSize(), 3);
    // An existing key without values reads 0 everywhere, as the registry says.
    for (int value : {settings.GetFont(), settings.GetLineSpacing(), settings.GetMargins(),
                      settings.GetOrientation(), settings.GetWhenSelectingText()}) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_FALSE(settings.GetJustification());
    // Reading Font did not write it back: it is still absent from the registry.
    EXPECT_EQ(Stored(L"Font"), 0xDEADu);
}

// Each setter must return S_OK, store exactly the listed DWORD under its own name, and have its
// getter return that value.
TEST_F(ReaderSettingsTest, SettersWriteDwordsThatGettersReadBack) {
    ReaderSettings& s = Settings();
    struct Case {
        const wchar_t* name;
        std::function<HRESULT()> set;
        std::function<int()> get;
        DWORD stored;
    };
    const Case cases[] = {
        {L"Font", [&] { return s.SetFont(5); }, [&] { return s.GetFont(); }, 5},
        {L"FontSize", [&] { return s.SetFontSize(4); }, [&] { return s.GetFontSize(); }, 4},
        {L"LineSpacing", [&] { return s.SetLineSpacing(3); }, [&] { return s.GetLineSpacing(); },
         3},
        {L"Margins", [&] { return s.SetMargins(5); }, [&] { return s.GetMargins(); }, 5},
        {L"Orientation", [&] { return s.SetOrientation(4); }, [&] { return s.GetOrientation(); },
         4},
        {L"PageTurnGesture", [&] { return s.SetPageTurnGesture(2); },
         [&] { return s.GetPageTurnGesture(); }, 2},
        {L"WhenSelectingText", [&] { return s.SetWhenSelectingText(6); },
         [&] { return s.GetWhenSelectingText(); }, 6},
        // Booleans are written as 1 or 0 whatever the caller passes.
        {L"AnimatePageTurn", [&] { return s.SetAnimatePageTurn(static_cast<bool>(5)); },
         [&] { return static_cast<int>(s.GetAnimatePageTurn()); }, 1},
        {L"Justification", [&] { return s.SetJustification(true); },
         [&] { return static_cast<int>(s.GetJustification()); }, 1},
        {L"UseNightTheme", [&] { return s.SetUseNightTheme(true); },
         [&] { return static_cast<int>(s.GetUseNightTheme()); }, 1},
        {L"AlwaysShowStatusBar", [&] { return s.SetAlwaysShowStatusBar(false); },
         [&] { return static_cast<int>(s.GetAlwaysShowStatusBar()); }, 0},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(item.set(), S_OK);
        EXPECT_EQ(Stored(item.name), item.stored);
        EXPECT_EQ(item.get(), static_cast<int>(item.stored));
    }
    // A stored boolean other than 0 or 1 reads as true.
    RegistrySetDWORD(HKEY_CURRENT_USER, kReaderSettingsKey, L"AnimatePageTurn", 7);
    EXPECT_TRUE(s.GetAnimatePageTurn());
}

// Each table entry maps a setting's value, used as an index, to a resource id. Indices -1 and one
// past the table both give 0.
TEST_F(ReaderSettingsTest, LabelIdsByValue) {
    struct Case {
        const char* name;
        UINT (*label)(int);
        std::vector<UINT> ids;
    };
    const Case cases[] = {
        {"Font",
         &ReaderSettings::GetFontLabelId,
         {2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 2061}},
        {"FontSize", &ReaderSettings::GetFontSizeLabelId, {2049, 2050, 2051, 2052, 2053, 2054}},
        {"LineSpacing", &ReaderSettings::GetLineSpacingLabelId, {2055, 2056, 2057, 2058}},
        {"Margins", &ReaderSettings::GetMarginsLabelId, {2059, 2060, 2056, 2057, 2058, 2053}},
        {"Orientation", &ReaderSettings::GetOrientationLabelId, {2064, 2065, 2066, 2067, 2068}},
        {"PageTurnGesture", &ReaderSettings::GetPageTurnGestureLabelId, {2069, 2070, 2071, 2072}},
        {"WhenSelectingText",
         &ReaderSettings::GetWhenSelectingTextLabelId,
         {2073, 2074, 2075, 2076, 2077, 2078, 2079}},
    };
    for (const Case& item : cases) {
        for (std::size_t value = 0; value < item.ids.size(); ++value) {
            EXPECT_EQ(item.label(static_cast<int>(value)), item.ids[value])
                << item.name << " " << value;
        }
        // Values the setting does not offer have no label; nothing outside the table is read.
        EXPECT_EQ(item.label(-1), 0u) << item.name;
        EXPECT_EQ(item.label(static_cast<int>(item.ids.size())), 0u) << item.name;
    }
    // Margins value 2 and line spacing value 1 share one id; both tables hold 2056 at those
    // places.
    EXPECT_EQ(ReaderSettings::GetMarginsLabelId(2), ReaderSettings::GetLineSpacingLabelId(1));
}

// The active day theme's name comes from ActiveDayTheme. The Sepia subkey supplies every field,
// and a Custom value of 9 reads as true.
TEST_F(ReaderSettingsTest, ThemesAreReadFromTheirKeys) {
    const std::wstring sepia = std::wstring(kReaderThemesKey) + L"\\Sepia";
    RegistrySetString(HKEY_CURRENT_USER, kReaderThemesKey, L"ActiveDayTheme", L"Sepia");
    RegistrySetString(HKEY_CURRENT_USER, sepia.c_str(), L"ThemeName", L"Sepia tone");
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"TextColour", 0x00302010);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"PageColour", 0x00F0E0C0);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"LinkColour", 0x000000FF);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"SelectionColour", 0x00FFFF00);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"Custom", 9);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"Alpha", 128);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"cwx", 3);
    RegistrySetDWORD(HKEY_CURRENT_USER, sepia.c_str(), L"cwy", 4);

    std::wstring day = L"old";
    std::wstring night = L"old";
    Settings().GetActiveDayTheme(day);
    Settings().GetActiveNightTheme(night);
    EXPECT_EQ(day, L"Sepia");
    // With no ActiveNightTheme stored, the output is overwritten with an empty string rather than
    // left as "old".
    EXPECT_EQ(night, L"");

    Theme theme;
    EXPECT_TRUE(Settings().LoadTheme(theme, day.c_str()));
    EXPECT_EQ(theme.ThemeName, L"Sepia tone");
    EXPECT_EQ(theme.keyName, L"Sepia");
    EXPECT_EQ(theme.TextColour, 0x00302010u);
    EXPECT_EQ(theme.PageColour, 0x00F0E0C0u);
    EXPECT_EQ(theme.LinkColour, 0x000000FFu);
    EXPECT_EQ(theme.SelectionColour, 0x00FFFF00u);
    EXPECT_TRUE(theme.Custom);
    EXPECT_EQ(theme.Alpha, 128u);
    EXPECT_EQ(theme.cwx, 3u);
    EXPECT_EQ(theme.cwy, 4u);

    // Colours without a ThemeName are no theme.
    const std::wstring bare = std::wstring(kReaderThemesKey) + L"\\Bare";
    RegistrySetDWORD(HKEY_CURRENT_USER, bare.c_str(), L"PageColour", 0x00123456);
    Theme bareTheme;
    // LoadTheme answers false here, yet it has still filled in the colour it read.
    EXPECT_FALSE(Settings().LoadTheme(bareTheme, L"Bare"));
    EXPECT_EQ(bareTheme.PageColour, 0x00123456u);

    // An empty name reads the values stored directly under the Themes key.
    RegistrySetString(HKEY_CURRENT_USER, kReaderThemesKey, L"ThemeName", L"Direct");
    Theme direct;
    EXPECT_TRUE(Settings().LoadTheme(direct, L""));
    EXPECT_EQ(direct.ThemeName, L"Direct");

    // A default-constructed Theme is empty and zeroed, so nothing left over in one Theme is
    // mistaken for loaded data in another.
    Theme fresh;
    EXPECT_TRUE(fresh.ThemeName.empty());
    EXPECT_EQ(fresh.PageColour, 0u);
    EXPECT_FALSE(fresh.Custom);
}

}  // namespace
