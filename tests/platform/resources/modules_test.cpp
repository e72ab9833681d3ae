/*
 * Tests that modules built by SerializeModule load with LoadLibraryEx as data files and then
 * answer LoadString, FindResource, SizeofResource, LoadResource, LockResource, LoadMenuBar and
 * MissingResources. Each test writes its module into a TempFolder through WriteModule, loads it,
 * checks what it returns and frees it. The tests also check what stops working once a module is
 * freed. Failed loads are checked through LastModuleLoadFailure and LastModuleLoadError, which
 * describe only the most recent LoadLibraryEx call.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"
#include "tests/support/temp_folder.h"

namespace {

// Serializes the entries, writes them atomically into the folder and returns the path as a wide
// string, ready for LoadLibraryEx. A failure here is only an EXPECT, so the test goes on and fails
// again when the load returns null.
std::wstring WriteModule(const tqtest::TempFolder& folder, const std::string& name,
                         const std::vector<platform::ModuleEntry>& entries) {
    std::string bytes, error;
    EXPECT_TRUE(platform::SerializeModule(entries, &bytes, &error)) << error;
    EXPECT_TRUE(platform::WriteFileAtomically(folder.file(name), bytes));
    return platform::Utf8ToWide(folder.file(name));
}

}  // namespace

TEST(Modules, StringsLoadAndCut) {
    tqtest::TempFolder folder;
    // Longer than the 512-character buffer below, so it shows how LoadString cuts a string.
    const std::string longText(600, 'x');
    const std::wstring path = WriteModule(folder, "strings.mui",
                                          {{"STRING", 2002, "Library"},
                                           {"STRING", 2003,
                                            "Gr\xC3\xBC\xC3\x9F"
                                            "e"},
                                           {"STRING", 2004, longText}});
    HINSTANCE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    wchar_t buffer[512];
    // The return value is the number of characters copied, without the terminator.
    EXPECT_EQ(LoadString(module, 2002, buffer, 512), 7);
    EXPECT_STREQ(buffer, L"Library");
    // Multi-byte UTF-8 in the module is counted in wide characters, not in bytes.
    EXPECT_EQ(LoadString(module, 2003, buffer, 512), 5);
    EXPECT_STREQ(buffer, L"Gr\u00FC\u00DFe");
    // A 512-character buffer holds 511 characters plus the terminator, so the 600 characters are
    // cut to 511.
    EXPECT_EQ(LoadString(module, 2004, buffer, 512), 511);
    EXPECT_EQ(std::wstring(buffer), std::wstring(511, L'x'));
    // Filled first so the check below proves that a miss writes an empty string rather than
    // leaving the buffer as it was.
    buffer[0] = L'?';
    EXPECT_EQ(LoadString(module, 9999, buffer, 512), 0);
    EXPECT_STREQ(buffer, L"");

    EXPECT_TRUE(FreeLibrary(module));
    buffer[0] = L'?';
    EXPECT_EQ(LoadString(module, 2002, buffer, 512), 0);  // a freed module reads as empty
    EXPECT_STREQ(buffer, L"");
    // The handle is already released, so a second free fails.
    EXPECT_FALSE(FreeLibrary(module));
}

TEST(Modules, ProgramModuleHoldsTheTitleAlone) {
    wchar_t buffer[260];
    // A null module stands for the program module, whose string 101 has ten characters.
    EXPECT_EQ(LoadString(nullptr, 101, buffer, 260), 10);
    EXPECT_STREQ(buffer, L"TQ Quillet");
    EXPECT_EQ(LoadString(GetProgramModule(), 101, buffer, 260), 10);
    // Strings of the language modules, such as 2002, are not in the program module.
    EXPECT_EQ(LoadString(GetProgramModule(), 2002, buffer, 260), 0);
    // The program module holds no menu bars either.
    EXPECT_FALSE(platform::LoadMenuBar(nullptr, 4012, nullptr));
}

TEST(Modules, FindResourceSizeAndData) {
    tqtest::TempFolder folder;
    // The length is passed explicitly, so the 8-byte header is kept as given; with the 6 letters
    // the resource holds 14 bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    const std::wstring path =
        WriteModule(folder, "graphics.dll", {{"PNG", 3011, png}, {"STRING", 3011, "text"}});
    HINSTANCE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResource(module, MAKEINTRESOURCE(3011), L"PNG");
    ASSERT_NE(found, nullptr);
    // The size reported is exactly the number of bytes stored.
    EXPECT_EQ(SizeofResource(module, found), png.size());
    const void* data = LockResource(LoadResource(module, found));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), png.size()), png);
    // A wrong id and a wrong type each find nothing.
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(3012), L"PNG"), nullptr);
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(3011), L"GIF"), nullptr);
    // A resource handle of one module means nothing to another.
    EXPECT_EQ(SizeofResource(GetProgramModule(), found), 0u);
    FreeLibrary(module);
    // After the free, the HRSRC found earlier no longer loads, and a new lookup fails.
    EXPECT_EQ(LoadResource(module, found), nullptr);
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(3011), L"PNG"), nullptr);
}

TEST(Modules, MissingOrBrokenFilesDoNotLoad) {
    tqtest::TempFolder folder;
    // The file starts like a module but is not a valid one, so loading it must fail.
    ASSERT_TRUE(platform::WriteFileAtomically(folder.file("broken.mui"), "TQRES garbage"));
    const std::wstring broken = platform::Utf8ToWide(folder.file("broken.mui"));
    EXPECT_EQ(LoadLibraryEx(broken.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // A language module name that was never written to the folder.
    const std::wstring missing = platform::Utf8ToWide(folder.file("TQQuillet.0C0A.mui"));
    EXPECT_EQ(LoadLibraryEx(missing.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // A null path and an empty path are refused.
    EXPECT_EQ(LoadLibraryEx(nullptr, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(LoadLibraryEx(L"", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
}

// The failure kind and the message come from the most recent load, and the message names each path
// that was tried.
TEST(Modules, AFailedLoadSaysWhyForEveryFileTried) {
    tqtest::TempFolder folder;
    const std::wstring missing = platform::Utf8ToWide(folder.file("TQQuillet.0C0A.mui"));
    EXPECT_EQ(LoadLibraryEx(missing.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(platform::LastModuleLoadFailure(), platform::ModuleLoadFailure::Missing);
    const std::string whyMissing = platform::LastModuleLoadError();
    // The message pairs the missing path with the reason it could not be used.
    EXPECT_NE(whyMissing.find(folder.file("TQQuillet.0C0A.mui") + ": there is no such file"),
              std::string::npos)
        << whyMissing;
    // Looked for beside the program too.
    EXPECT_NE(whyMissing.find(platform::ExecutableFolder()), std::string::npos) << whyMissing;

    // One text content and one binary content, both of which start like a module; each must be
    // reported as Unusable with "damaged" in the message.
    for (const std::string& bytes :
         {std::string("TQRES garbage"), std::string("TQRES\0\0\1\xff\xff\xff\x7f", 12)}) {
        ASSERT_TRUE(platform::WriteFileAtomically(folder.file("broken.mui"), bytes));
        const std::wstring broken = platform::Utf8ToWide(folder.file("broken.mui"));
        EXPECT_EQ(LoadLibraryEx(broken.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
        EXPECT_EQ(platform::LastModuleLoadFailure(), platform::ModuleLoadFailure::Unusable);
        EXPECT_NE(platform::LastModuleLoadError().find("damaged"), std::string::npos);
    }

    const std::wstring good = WriteModule(folder, "good.mui", {{"STRING", 2002, "Library"}});
    HINSTANCE module = LoadLibraryEx(good.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // A successful load clears the error left by the failed loads before it.
    EXPECT_EQ(platform::LastModuleLoadError(), "");
    EXPECT_EQ(platform::LastModuleLoadFailure(), platform::ModuleLoadFailure::None);
    FreeLibrary(module);
}

TEST(Modules, MissingResourcesNamesWhatCannotBeUsed) {
    tqtest::TempFolder folder;
    const std::wstring path =
        WriteModule(folder, "mixed.mui",
                    {{"STRING", 2002, "Library"},
                     {"STRING", 2003, ""},
                     {"MENUBAR", 4001, "menubar 4001\n    command 5004 \"Later\"\n"},
                     {"MENUBAR", 4002, "not a menu bar"},
                     {"PNG", 3001, std::string("\x89PNG\r\n\x1a\n", 8) + "data"},
                     {"PNG", 3002, "GIF89a"}});
    HINSTANCE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    using Ids = std::vector<UINT>;
    // An empty string counts as missing, just like an absent id; the missing ids come back in the
    // order they were asked for.
    EXPECT_EQ(platform::MissingResources(module, "STRING", {2002, 2003, 2004}), (Ids{2003, 2004}));
    // 4002 is present but does not parse as a menu bar, so it is reported along with the absent
    // 4003.
    EXPECT_EQ(platform::MissingResources(module, "MENUBAR", {4001, 4002, 4003}), (Ids{4002, 4003}));
    // 3002 is present but its bytes are not PNG data.
    EXPECT_EQ(platform::MissingResources(module, "PNG", {3001, 3002, 3003}), (Ids{3002, 3003}));
    FreeLibrary(module);
    // A freed (or never loaded) module lacks everything.
    EXPECT_EQ(platform::MissingResources(module, "STRING", {2002}), (Ids{2002}));
}

TEST(Modules, ModuleNamesAndTheFolderOfTheExecutable) {
    // The language id is written as four upper-case hex digits between the fixed prefix and
    // ".mui", so 0x0C0A becomes "0C0A".
    EXPECT_EQ(platform::LanguageModuleName(0x0409), L"TQQuillet.0409.mui");
    EXPECT_EQ(platform::LanguageModuleName(0x0C0A), L"TQQuillet.0C0A.mui");
    // Not in the folder named, but installed beside the executable.
    HINSTANCE module =
        LoadLibraryEx(L"/nonexistent/folder/TQQuillet.0409.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // This passes only if the module with that file name is installed in the executable's folder.
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
}

TEST(Modules, MenuBarsLoadByIdOnly) {
    tqtest::TempFolder folder;
    const std::wstring path =
        WriteModule(folder, "menus.mui",
                    {{"MENUBAR", 4003, "menubar 4003\n    command 5005 \"Back\"\n"},
                     {"MENUBAR", 4004, "menubar 4099\n    command 5005 \"Back\"\n"},
                     {"MENUBAR", 4005, "not a menu"}});
    HINSTANCE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    platform::MenuBarResource bar;
    // The block inside resource 4003 is headed with the same id, so it loads, and its first soft
    // key carries the command's text.
    ASSERT_TRUE(platform::LoadMenuBar(module, 4003, &bar));
    EXPECT_EQ(bar.softKeys.at(0).text, L"Back");
    EXPECT_FALSE(platform::LoadMenuBar(module, 4004, &bar));  // the block names another bar
    // The content does not parse, and 4006 is not in the module at all.
    EXPECT_FALSE(platform::LoadMenuBar(module, 4005, &bar));
    EXPECT_FALSE(platform::LoadMenuBar(module, 4006, &bar));
    FreeLibrary(module);
}
