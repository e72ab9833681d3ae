// In a process of its own: the trace log reads its switch once, at its first use.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "controls/globals.h"
#include "controls/res_string.h"
#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/controls/test_images.h"
#include "tests/support/temp_folder.h"

// The trace switch is set to 1 in an in-memory registry that lasts only for this test. Then a
// module is built holding strings 2108 and 2107.
TEST(ResStringTrace, AFormatTextThatDoesNotMatchIsNamedInTheTrace) {
    platform::ScopedMemoryRegistry registry;
    ASSERT_EQ(
        RegistrySetDWORD(HKEY_CURRENT_USER, L"Software\\Vellinghast\\ZAdezAzuded", L"Trace", 1),
        S_OK);
    tqtest::TempFolder folder;
    // Keeps the current working folder, so it can be restored after the trace file has been read.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);  // the trace file lands in the working folder

    g_hLanguageModule = controltest::LoadModule(controltest::WriteModule(
        folder.file("TQQuillet.0409.mui"),
        {{"STRING", 2108, "page %s"}, {"STRING", 2107, "Downloading %s"}}));
    ASSERT_NE(g_hLanguageModule, nullptr);
    // CResString returns an empty text for 2108 and the stored text for 2107. The trace file, in
    // the working folder, must then name 2108 and must not name 2107.
    EXPECT_STREQ(CResString(2108).Text(), L"");
    EXPECT_STREQ(CResString(2107).Text(), L"Downloading %s");
    // The module is freed and the global cleared before the trace is read, so no later lookup uses
    // a freed handle.
    FreeLibrary(g_hLanguageModule);
    g_hLanguageModule = nullptr;

    std::string trace;
    ASSERT_TRUE(platform::ReadWholeFile(folder.file("TandQ.txt"), trace));
    EXPECT_NE(trace.find("2108"), std::string::npos);
    EXPECT_EQ(trace.find("2107"), std::string::npos);
    ASSERT_EQ(chdir(previous), 0);
}
