#include <gtest/gtest.h>

#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/resource_modules.h"
#include "platform/base/paths.h"
#include "platform/gdi/screen.h"
#include "tests/controls/test_images.h"
#include "tests/support/temp_folder.h"

namespace {

int HeightOf(HFONT font) {
    LOGFONTW logFont{};
    GetObject(font, sizeof(logFont), &logFont);
    return logFont.lfHeight;
}

class Fonts : public ::testing::Test {
protected:
    void TearDown() override {
        FontTable::DeleteInstance();
        FontTable::ResetDensity();
    }
};

}  // namespace

TEST_F(Fonts, HeightsFollowTheVerticalDensityAtEveryDevice) {
    struct Case {
        int dpiY;
        int font;
        int height;
    };
    const Case cases[] = {
        {96, 7, -8},   {96, 8, -9},    {96, 9, -10},  {96, 10, -12},  {96, 12, -13},
        {96, 5, -17},  {96, 13, -20},  {96, 1, -9},   {192, 7, -16},  {192, 1, -18},
        {192, 6, -40}, {192, 11, -24}, {131, 7, -10}, {131, 13, -27},
    };
    for (const Case& c : cases) {
        platform::ScopedScreen screen(platform::ScreenConfig{480, 800, 96, c.dpiY, false});
        FontTable::DeleteInstance();
        FontTable::ResetDensity();
        HFONT font = FontTable::GetInstance()->GetFont(c.font);
        ASSERT_NE(font, nullptr) << c.font;
        EXPECT_EQ(HeightOf(font), c.height) << c.dpiY << " " << c.font;
    }
}

TEST_F(Fonts, TheThirteenFonts) {
    FontTable* table = FontTable::GetInstance();
    EXPECT_EQ(table, FontTable::GetInstance());
    EXPECT_EQ(table->GetFont(0), nullptr);
    EXPECT_EQ(table->GetFont(14), nullptr);
    for (int n = 1; n <= 13; ++n) {
        LOGFONTW logFont{};
        ASSERT_EQ(GetObject(table->GetFont(n), sizeof(logFont), &logFont),
                  static_cast<int>(sizeof(logFont)));
        EXPECT_EQ(logFont.lfWeight, n <= 6 ? 700 : 400) << n;
        EXPECT_EQ(logFont.lfUnderline != 0, n == 11) << n;
        EXPECT_EQ(logFont.lfFaceName[0], L'\0');
        EXPECT_EQ(logFont.lfQuality, CLEARTYPE_QUALITY);
    }
    HFONT first = table->GetFont(9);
    table->CreateFonts();
    EXPECT_NE(table->GetFont(9), nullptr);
    EXPECT_EQ(GetObject(first, 0, nullptr), 0);  // the old handle was deleted
}

namespace {

class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = controltest::WriteModule(
            folder_.file("TQQuillet.0409.mui"), {{"STRING", 2002, "Library"},
                                                 {"STRING", 2005, std::string(600, 'z')},
                                                 {"STRING", 2107, "Downloading %s"},
                                                 {"STRING", 2108, "%s of %s"},
                                                 {"STRING", 2084, "Version %s, %.1f MB %n"},
                                                 {"STRING", 2122, "https://store/?a=%s&b=%s"}});
        g_hLanguageModule = controltest::LoadModule(path);
        ASSERT_NE(g_hLanguageModule, nullptr);
    }
    void TearDown() override {
        FreeLibrary(g_hLanguageModule);
        g_hLanguageModule = nullptr;
    }
    tqtest::TempFolder folder_;
};

}  // namespace

TEST_F(Strings, TextsByIdMissingAndCut) {
    EXPECT_STREQ(CResString(2002).Text(), L"Library");
    EXPECT_STREQ(CResString(2003, 0).Text(), L"");
    EXPECT_EQ(std::wstring(CResString(2005)), std::wstring(511, L'z'));
}

TEST_F(Strings, FormatTextsMustTakeTheirArguments) {
    EXPECT_STREQ(CResString(2107).Text(), L"Downloading %s");
    EXPECT_STREQ(CResString(2122).Text(), L"https://store/?a=%s&b=%s");
    EXPECT_STREQ(CResString(2108).Text(), L"");  // "%s of %s" where two numbers are passed
    EXPECT_STREQ(CResString(2084).Text(), L"");  // %n is never accepted
    EXPECT_STREQ(CResString::FormatArguments(2108), "dd");
    EXPECT_EQ(CResString::FormatArguments(2002), nullptr);
}

TEST(ResourceModules, WithoutALanguageModuleTheProgramModuleServes) {
    g_hLanguageModule = nullptr;
    EXPECT_STREQ(CResString(101).Text(), L"TQ Quillet");
    EXPECT_STREQ(CResString(2002).Text(), L"");
}

TEST(ResourceModules, LanguageFallbacksThenTheProgramModule) {
    tqtest::TempFolder home;
    platform::SetDataHome(home.path());
    // Nothing installed: the program's own module.
    HINSTANCE module = LoadLanguageModule(0x0C0A);
    EXPECT_EQ(module, GetProgramModule());
    EXPECT_EQ(LoadGraphicsModule(), nullptr);

    controltest::WriteModule(home.file("TQQuillet.0407.mui"), {{"STRING", 2002, "Bibliothek"}});
    controltest::WriteModule(home.file("TQQuillet.0409.mui"), {{"STRING", 2002, "Library"}});
    controltest::WriteModule(home.file("TQQuilletGraphics.dll"), {{"PNG", 3001, "x"}});
    wchar_t text[64];
    // Swiss German is not there: its supported language, German, is.
    module = LoadLanguageModule(0x0807);
    LoadString(module, 2002, text, 64);
    EXPECT_STREQ(text, L"Bibliothek");
    FreeLibrary(module);
    // Spanish is supported but missing: English.
    module = LoadLanguageModule(0x0C0A);
    LoadString(module, 2002, text, 64);
    EXPECT_STREQ(text, L"Library");
    FreeLibrary(module);
    // An unreadable module is passed over like a missing one.
    platform::WriteFileAtomically(home.file("TQQuillet.0407.mui"), "broken");
    module = LoadLanguageModule(0x0407);
    LoadString(module, 2002, text, 64);
    EXPECT_STREQ(text, L"Library");
    FreeLibrary(module);
    HINSTANCE graphics = LoadGraphicsModule();
    EXPECT_NE(graphics, nullptr);
    FreeLibrary(graphics);
    platform::SetDataHome("");
}
