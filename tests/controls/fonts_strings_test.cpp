/*
 * Checks three resource services: a font table singleton that builds thirteen numbered fonts
 * scaled to the screen's vertical density; CResString, which loads a text by id from the language
 * module and blanks texts whose conversions do not fit the arguments recorded for them; and the
 * loaders that pick a language or graphics module from the data home, falling back and giving a
 * reason for each file they reject. Font tests reset the singleton and its density after use, so
 * the next test builds fonts for its own screen. String tests install a temporary language module
 * in g_hLanguageModule and free it afterwards.
 */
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

// Reads back the logical height the font was created with; GDI's negative heights give the
// character height rather than the cell height, which is why the expected values below are
// negative.
int HeightOf(HFONT font) {
    LOGFONTW logFont{};
    GetObject(font, sizeof(logFont), &logFont);
    return logFont.lfHeight;
}

class Fonts : public ::testing::Test {
protected:
    // Deleting the instance alone would leave the density read for the last screen; both are reset
    // so a later test's GetInstance measures its own screen.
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
    // Heights scale with the vertical density alone: font 7 is -8 at 96 and -16 at 192, and at 131
    // it is -10, which fits 8 × 131 / 96 = 10.9 with the fraction dropped; font 13 gives 20 × 131
    // / 96 = 27.3, so -27.
    const Case cases[] = {
        {96, 7, -8},   {96, 8, -9},    {96, 9, -10},  {96, 10, -12},  {96, 12, -13},
        {96, 5, -17},  {96, 13, -20},  {96, 1, -9},   {192, 7, -16},  {192, 1, -18},
        {192, 6, -40}, {192, 11, -24}, {131, 7, -10}, {131, 13, -27},
    };
    for (const Case& c : cases) {
        // The horizontal density stays 96 while only the vertical one varies, so heights that
        // followed the horizontal density would fail every case not at 96.
        platform::ScopedScreen screen(platform::ScreenConfig{480, 800, 96, c.dpiY, false});
        // The singleton keeps the fonts and density of its first creation, so both are thrown away
        // inside the loop; otherwise each case would see the fonts built for the previous screen.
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
    // Valid numbers run from 1 to 13; the numbers just outside on either side give null rather
    // than a font.
    EXPECT_EQ(table->GetFont(0), nullptr);
    EXPECT_EQ(table->GetFont(14), nullptr);
    for (int n = 1; n <= 13; ++n) {
        LOGFONTW logFont{};
        ASSERT_EQ(GetObject(table->GetFont(n), sizeof(logFont), &logFont),
                  static_cast<int>(sizeof(logFont)));
        // Fonts 1 to 6 are bold (700) and 7 to 13 normal (400); only font 11 is underlined.
        EXPECT_EQ(logFont.lfWeight, n <= 6 ? 700 : 400) << n;
        EXPECT_EQ(logFont.lfUnderline != 0, n == 11) << n;
        // An empty face name leaves the choice of typeface to the system.
        EXPECT_EQ(logFont.lfFaceName[0], L'\0');
        EXPECT_EQ(logFont.lfQuality, CLEARTYPE_QUALITY);
    }
    // CreateFonts rebuilds the whole set: the handle taken before it must have been deleted, so
    // GetObject on it returns 0, while the same number now yields a fresh handle.
    HFONT first = table->GetFont(9);
    table->CreateFonts();
    EXPECT_NE(table->GetFont(9), nullptr);
    EXPECT_EQ(GetObject(first, 0, nullptr), 0);  // the old handle was deleted
}

namespace {

class Strings : public ::testing::Test {
protected:
    // Builds a language module in a temporary folder holding just six strings, each picked for one
    // rule below, and installs it as the global language module that CResString reads.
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
        // Frees the module and clears the global, so a later test cannot resolve strings through a
        // freed handle.
        FreeLibrary(g_hLanguageModule);
        g_hLanguageModule = nullptr;
    }
    tqtest::TempFolder folder_;
};

}  // namespace

TEST_F(Strings, TextsByIdMissingAndCut) {
    EXPECT_STREQ(CResString(2002).Text(), L"Library");
    // 2003 is not in the module, so the text comes back empty instead of failing.
    EXPECT_STREQ(CResString(2003, 0).Text(), L"");
    // The stored text is 600 characters long; the loaded one is cut to its first 511.
    EXPECT_EQ(std::wstring(CResString(2005)), std::wstring(511, L'z'));
}

TEST_F(Strings, FormatTextsMustTakeTheirArguments) {
    // Texts using only %s come back unchanged.
    EXPECT_STREQ(CResString(2107).Text(), L"Downloading %s");
    EXPECT_STREQ(CResString(2122).Text(), L"https://store/?a=%s&b=%s");
    EXPECT_STREQ(CResString(2108).Text(), L"");  // "%s of %s" where two numbers are passed
    EXPECT_STREQ(CResString(2084).Text(), L"");  // %n is never accepted
    // FormatArguments gives the argument types recorded for an id, two numbers for 2108; an id
    // with nothing recorded, like 2002, gives null.
    EXPECT_STREQ(CResString::FormatArguments(2108), "dd");
    EXPECT_EQ(CResString::FormatArguments(2002), nullptr);
}

TEST(ResourceModules, WithoutALanguageModuleTheProgramModuleServes) {
    // With no language module, ids are looked up in the program's own module: 101 is found there,
    // 2002 is not.
    g_hLanguageModule = nullptr;
    EXPECT_STREQ(CResString(101).Text(), L"TQ Quillet");
    EXPECT_STREQ(CResString(2002).Text(), L"");
}

// A language module holding every id the screens use, its texts starting with `prefix`.
std::vector<platform::ModuleEntry> LanguageEntries(const std::string& prefix) {
    // Each string's text is the prefix followed by its id, for example "Bibliothek 2002", so a
    // single LoadString shows which module answered.
    std::vector<platform::ModuleEntry> entries;
    for (UINT id : LanguageModuleStringIds()) {
        entries.push_back({"STRING", id, prefix + " " + std::to_string(id)});
    }
    for (UINT id : LanguageModuleMenuBarIds()) {
        // Each menu bar gets a small script with one command, enough for the id to count as
        // present.
        entries.push_back(
            {"MENUBAR", id, "menubar " + std::to_string(id) + "\n    command 5005 \"Back\"\n"});
    }
    return entries;
}

std::vector<platform::ModuleEntry> GraphicsEntries() {
    std::vector<platform::ModuleEntry> entries;
    for (UINT id : GraphicsModuleImageIds()) {
        // Eight signature bytes followed by filler, which the loader accepts as a picture.
        entries.push_back({"PNG", id, std::string("\x89PNG\r\n\x1a\n", 8) + "rest"});
    }
    return entries;
}

std::vector<platform::ModuleEntry> Without(std::vector<platform::ModuleEntry> entries,
                                           const std::string& type, UINT id) {
    // The vector is taken by value, so the caller's list is untouched; every entry matching both
    // type and id is removed.
    std::erase_if(entries, [&](const auto& e) { return e.type == type && e.id == id; });
    return entries;
}

TEST(ResourceModules, LanguageFallbacksThenTheProgramModule) {
    tqtest::TempFolder home;
    // Points module lookup at an empty temporary folder, so only the files this test writes are
    // found; it is cleared again at the end.
    platform::SetDataHome(home.path());
    // Starts non-empty so that a successful load is seen to clear it.
    std::string problem = "left over";
    // Nothing installed: the program's own module, and the user hears why.
    HINSTANCE module = LoadLanguageModule(0x0C0A, &problem);
    // The reason names the English module: Spanish falls back to it, and it is missing too.
    EXPECT_EQ(module, GetProgramModule());
    EXPECT_NE(problem.find("TQQuillet.0409.mui is not installed"), std::string::npos) << problem;
    // The graphics module has no fallback: it gives null, with its own reason.
    EXPECT_EQ(LoadGraphicsModule(&problem), nullptr);
    EXPECT_NE(problem.find("TQQuilletGraphics.dll is not installed"), std::string::npos);

    controltest::WriteModule(home.file("TQQuillet.0407.mui"), LanguageEntries("Bibliothek"));
    controltest::WriteModule(home.file("TQQuillet.0409.mui"), LanguageEntries("Library"));
    controltest::WriteModule(home.file("TQQuilletGraphics.dll"), GraphicsEntries());
    // Sixty-four wide characters leave room for the longest expected text, "Bibliothek 2002".
    wchar_t text[64];
    // Swiss German is not there: its supported language, German, is. A language without a
    // module of its own is no problem.
    module = LoadLanguageModule(0x0807, &problem);
    LoadString(module, 2002, text, 64);
    EXPECT_STREQ(text, L"Bibliothek 2002");
    // A successful load sets the problem text to empty rather than leaving the earlier reason.
    EXPECT_EQ(problem, "");
    FreeLibrary(module);
    // Spanish is supported but missing: English.
    module = LoadLanguageModule(0x0C0A, &problem);
    LoadString(module, 2002, text, 64);
    EXPECT_STREQ(text, L"Library 2002");
    EXPECT_EQ(problem, "");
    FreeLibrary(module);
    HINSTANCE graphics = LoadGraphicsModule(&problem);
    EXPECT_NE(graphics, nullptr);
    EXPECT_EQ(problem, "");
    FreeLibrary(graphics);

    // A damaged module, or one lacking an id the screens use, is passed over with its reason.
    const struct {
        std::vector<platform::ModuleEntry> german;
        const char* reason;
    } flawed[] = {
        {{}, "damaged"},
        {Without(LanguageEntries("Bibliothek"), "STRING", 2019), "lacks strings 2019"},
        {Without(LanguageEntries("Bibliothek"), "MENUBAR", 4012), "lacks menu bars 4012"},
    };
    for (const auto& f : flawed) {
        // The empty entry list stands for the damaged case: plain text is written where a module
        // should be.
        if (f.german.empty()) {
            platform::WriteFileAtomically(home.file("TQQuillet.0407.mui"), "broken");
        } else {
            controltest::WriteModule(home.file("TQQuillet.0407.mui"), f.german);
        }
        // German is asked for directly; each flawed German module is passed over for English, and
        // the problem names the German file together with the reason.
        module = LoadLanguageModule(0x0407, &problem);
        LoadString(module, 2002, text, 64);
        EXPECT_STREQ(text, L"Library 2002") << f.reason;
        EXPECT_NE(problem.find("TQQuillet.0407.mui"), std::string::npos) << problem;
        EXPECT_NE(problem.find(f.reason), std::string::npos) << problem;
        FreeLibrary(module);
    }
    // Nothing usable at all: the program's own module with every reason.
    controltest::WriteModule(home.file("TQQuillet.0409.mui"),
                             Without(LanguageEntries("Library"), "STRING", 2137));
    // English now lacks 2137 and German still lacks menu bar 4012 from the last case, so neither
    // language module is usable and both reasons are reported.
    EXPECT_EQ(LoadLanguageModule(0x0407, &problem), GetProgramModule());
    EXPECT_NE(problem.find("TQQuillet.0409.mui lacks strings 2137"), std::string::npos) << problem;

    // Pictures: one missing or not a PNG, or a damaged file, means no graphics module.
    auto notPng = GraphicsEntries();
    // Only the first picture's data is replaced, with bytes that are not a PNG header.
    notPng[0].data = "GIF89a";
    // A missing picture and a picture with the wrong header are both reported as lacking pictures.
    for (const auto& entries : {Without(GraphicsEntries(), "PNG", 3011), notPng}) {
        controltest::WriteModule(home.file("TQQuilletGraphics.dll"), entries);
        EXPECT_EQ(LoadGraphicsModule(&problem), nullptr);
        EXPECT_NE(problem.find("TQQuilletGraphics.dll lacks pictures"), std::string::npos)
            << problem;
    }
    // A few bytes that do not make a whole module are reported as damaged.
    platform::WriteFileAtomically(home.file("TQQuilletGraphics.dll"), "TQRES\0\0\1");
    EXPECT_EQ(LoadGraphicsModule(&problem), nullptr);
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
    // Restores the data home so later tests do not look in this temporary folder.
    platform::SetDataHome("");
}
