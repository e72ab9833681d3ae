// The user style sheet generator: the file's bytes for each combination of settings, the
// defaults that produce none, and the folder it reports.

#include <gtest/gtest.h>

#include <string>

#include "host/reader_settings.h"
#include "host/reader_settings_keys.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/host/trace_capture.h"

namespace {

// The text SheetText returns when the sheet cannot be read, so a missing file is told apart from
// an empty one.
constexpr const char* kNoFile = "(no file)";

class UserStyleSheetTest : public ::testing::Test {
protected:
    // Deleting the sheet before each test keeps a file left by an earlier test from being read as
    // this test's output.
    UserStyleSheetTest() { platform::DeleteFile(SheetPath()); }
    ~UserStyleSheetTest() override { ReaderSettings::DeleteInstance(); }

    static std::string SheetPath() { return hosttest::TestDataHome() + "/Books/userStyle.css"; }
    static std::string SheetText() {
        std::string text;
        return platform::ReadWholeFile(SheetPath(), text) ? text : kNoFile;
    }
    // The values stored directly under the Themes key (what the generator reads).
    static void StoreTheme(DWORD text, DWORD page) {
        RegistrySetString(HKEY_CURRENT_USER, kReaderThemesKey, L"ThemeName", L"Day");
        RegistrySetDWORD(HKEY_CURRENT_USER, kReaderThemesKey, L"TextColour", text);
        RegistrySetDWORD(HKEY_CURRENT_USER, kReaderThemesKey, L"PageColour", page);
    }
    // The values go through the setters into the registry, which is where the generator reads
    // them.
    ReaderSettings& Settings(int lineSpacing, int font, int margins) {
        ReaderSettings& settings = *ReaderSettings::GetInstance();
        settings.SetLineSpacing(lineSpacing);
        settings.SetFont(font);
        settings.SetMargins(margins);
        return settings;
    }

    platform::ScopedMemoryRegistry registry_;
};

// Line spacing 0, 2 and 3 give 80%, 120% and 180%. Margins 1 to 5 give 20pt to 100pt in steps of
// 20, and 0 gives no rule. Fonts 0, 5 and 7 give Arial, TimesNewRoman and Verdana. A theme adds
// body and link colours.
TEST_F(UserStyleSheetTest, WritesTheRulesOfEachSetting) {
    const std::string verdana = " font-family: Verdana; font-style: normal; font-weight: normal;";
    struct Case {
        int lineSpacing, font, margins;
        bool theme;
        bool answer;
        std::string text;
    };
    const Case cases[] = {
        {2, 7, 3, true, true,
         "@page { margin: 60pt  60pt  60pt  60pt; }body { " + verdana +
             " background-color: #FFFFFF; color: #000000; }p { " + verdana +
             " line-height:120%; }a { " + verdana + " color: #000000; }"},
        {0, 8, 2, false, true, "p {  line-height:80%; }"},
        {3, 8, 2, false, true, "p {  line-height:180%; }"},
        {1, 8, 1, false, true, "@page { margin: 20pt  20pt  20pt  20pt; }"},
        {1, 8, 4, false, true, "@page { margin: 80pt  80pt  80pt  80pt; }"},
        {1, 8, 5, false, true, "@page { margin: 100pt  100pt  100pt  100pt; }"},
        {1, 8, 2, true, true,
         "body {  background-color: #FFFFFF; color: #000000; }a {  color: #000000; }"},
        {1, 0, 2, false, true,
         "body {  font-family: Arial; font-style: normal; font-weight: normal; }"
         "p {  font-family: Arial; font-style: normal; font-weight: normal; }"
         "a {  font-family: Arial; font-style: normal; font-weight: normal; }"},
        {1, 5, 2, false, true,
         "body {  font-family: TimesNewRoman; font-style: normal; font-weight: normal; }"
         "p {  font-family: TimesNewRoman; font-style: normal; font-weight: normal; }"
         "a {  font-family: TimesNewRoman; font-style: normal; font-weight: normal; }"},
        // Settings that differ from the defaults without producing a rule: the old file goes.
        {1, 4, 0, false, false, ""},
        {1, 3, 2, false, false, ""},
        {7, 9, 6, false, false, ""},
        // All at their defaults: the file is not touched.
        {1, 8, 2, false, false, "old rules"},
        // A registry without the values reads 0 for all three: rules.
        {0, 0, 0, false, true,
         "body {  font-family: Arial; font-style: normal; font-weight: normal; }"
         "p {  font-family: Arial; font-style: normal; font-weight: normal; line-height:80%; }"
         "a {  font-family: Arial; font-style: normal; font-weight: normal; }"},
    };
    for (const Case& item : cases) {
        // Each case gets a fresh registry. The singleton is deleted at the end of each case, so
        // the next GetInstance reads that case's values.
        platform::ScopedMemoryRegistry registry;
        ReaderSettings& settings = Settings(item.lineSpacing, item.font, item.margins);
        if (item.theme) {
            StoreTheme(0x00000000, 0x00FFFFFF);
        }
        // Seeding the old file shows the outcome: a sheet replaces it, a "no rule" answer deletes
        // it, and defaults leave it as it is.
        ASSERT_TRUE(platform::WriteFileAtomically(SheetPath(), "old rules"));
        std::string folder = "unset";
        const std::string name = std::to_string(item.lineSpacing) + "/" +
                                 std::to_string(item.font) + "/" + std::to_string(item.margins);
        EXPECT_EQ(settings.WriteUserStyleSheet(folder), item.answer) << name;
        EXPECT_EQ(SheetText(), item.text.empty() ? kNoFile : item.text) << name;
        // The folder is written only when the answer is true; otherwise it keeps "unset".
        EXPECT_EQ(folder, item.answer ? hosttest::TestDataHome() + "/Books/" : "unset") << name;
        ReaderSettings::DeleteInstance();
    }
}

TEST_F(UserStyleSheetTest, ColoursAreRedGreenBlueInUpperCase) {
    ReaderSettings& settings = Settings(1, 8, 2);
    // The low 24 bits are printed as six upper-case hex digits, high byte first: 0x000a0b0c
    // becomes #0A0B0C.
    StoreTheme(0x00A1B2C3, 0x000a0b0c);
    std::string folder;
    ASSERT_TRUE(settings.WriteUserStyleSheet(folder));
    EXPECT_EQ(SheetText(),
              "body {  background-color: #0A0B0C; color: #A1B2C3; }a {  color: #A1B2C3; }");
}

// The sheet follows the values directly under the Themes key, not the active day or night
// theme: the night-theme switch does not change the page.
TEST_F(UserStyleSheetTest, TheNightThemeSettingDoesNotReachTheSheet) {
    ReaderSettings& settings = Settings(1, 8, 2);
    const std::wstring night = std::wstring(kReaderThemesKey) + L"\\Night";
    RegistrySetString(HKEY_CURRENT_USER, kReaderThemesKey, L"ActiveNightTheme", L"Night");
    RegistrySetString(HKEY_CURRENT_USER, night.c_str(), L"ThemeName", L"Night");
    RegistrySetDWORD(HKEY_CURRENT_USER, night.c_str(), L"PageColour", 0);
    // The settings and the plain Themes values are still at their defaults, so no sheet is written
    // despite the night theme.
    settings.SetUseNightTheme(true);
    std::string folder;
    EXPECT_FALSE(settings.WriteUserStyleSheet(folder));
}

TEST_F(UserStyleSheetTest, ADataHomeOf300CharactersGetsItsSheet) {
    // The phone's path buffer of 256 characters held no sheet past a data home of about 236.
    std::string home = hosttest::TestDataHome();
    // Appending "/" plus 100 characters until the path reaches 300 characters.
    while (home.size() < 300) {
        home += "/" + std::string(100, 'h');
    }
    ASSERT_TRUE(platform::CreateFolder(home + "/Books"));
    platform::SetDataHome(home);
    std::string folder;
    const bool wrote = Settings(0, 8, 2).WriteUserStyleSheet(folder);
    // The data home is restored before the expectations, so a failure here cannot leave later
    // tests on the long path.
    platform::SetDataHome(hosttest::TestDataHome());
    EXPECT_TRUE(wrote);
    EXPECT_EQ(folder, home + "/Books/");
    std::string text;
    EXPECT_TRUE(platform::ReadWholeFile(home + "/Books/userStyle.css", text));
    EXPECT_EQ(text, "p {  line-height:80%; }");
}

TEST_F(UserStyleSheetTest, RulesAreAppendedToWhatAFailedDeleteLeft) {
    // A second append adds to the first rather than replacing it.
    ReaderSettings::AppendToFile(SheetPath().c_str(), "a{}");
    ReaderSettings::AppendToFile(SheetPath().c_str(), "b{}");
    EXPECT_EQ(SheetText(), "a{}b{}");
    // A file that cannot be opened gets nothing, and nothing fails.
    ReaderSettings::AppendToFile((hosttest::TestDataHome() + "/missing/x.css").c_str(), "c{}");
    EXPECT_FALSE(platform::FileExists(hosttest::TestDataHome() + "/missing/x.css"));
}

}  // namespace
