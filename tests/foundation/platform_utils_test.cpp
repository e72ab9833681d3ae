/*
 * Tests the foundation helpers for language mapping, connection state, binary registry values,
 * paths under the data home, the product version and the critical-section guard. The registry and
 * the version block are replaced by scoped fakes within each test, and the data home is set per
 * test and reset to empty before the test returns. Each case therefore starts from a known state
 * and leaves nothing behind for the next one.
 */
#include "foundation/platform_utils.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/registry/registry_store.h"
#include "tests/support/temp_folder.h"

namespace {

// Each input either maps to a listed language or falls back to 0x0409. The unknown values 0x0000
// and 0xFFFF show that anything unlisted takes the fallback.
TEST(MapToSupportedLanguageTest, MapsEveryVariantToItsLanguage) {
    struct Case {
        LANGID language, expected;
    };
    const Case cases[] = {
        {0x0407, 0x0407}, {0x0807, 0x0407}, {0x1407, 0x0407}, {0x1807, 0x0409}, {0x040C, 0x040C},
        {0x0C0C, 0x040C}, {0x180C, 0x040C}, {0x1C0C, 0x0409}, {0x0410, 0x0410}, {0x0810, 0x0410},
        {0x0C10, 0x0409}, {0x0404, 0x0804}, {0x0804, 0x0804}, {0x1404, 0x0804}, {0x1804, 0x0409},
        {0x040A, 0x0C0A}, {0x0C0A, 0x0C0A}, {0x500A, 0x0C0A}, {0x540A, 0x0409}, {0x0416, 0x0409},
        {0x0409, 0x0409}, {0x0809, 0x0409}, {0x0000, 0x0409}, {0xFFFF, 0x0409},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(MapToSupportedLanguage(item.language), item.expected)
            << std::hex << item.language;
    }
}

// Wifi counts only when bit 0x10 of the hardware value is set and the network descriptions string
// is non-empty, and the 0x0F case shows that other bits alone are not enough. Desktop is read from
// the connection count and cellular from the phone flag.
TEST(ConnectionStateTest, ReadsTheSystemStateValues) {
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, DWORD>> dwords;
        const wchar_t* descriptions;  // null: absent
        bool wifi, desktop, cellular;
    };
    const Case cases[] = {
        {"nothing set", {}, nullptr, false, false, false},
        {"wifi bit without a network", {{L"Wifi", 0x10}}, L"", false, false, false},
        {"wifi bit with a network", {{L"Wifi", 0x10}}, L"wlan0", true, false, false},
        {"other bits only", {{L"Wifi", 0x0F}}, L"wlan0", false, false, false},
        {"all bits", {{L"Wifi", 0xFFFFFFFF}}, L"wlan0", true, false, false},
        {"desktop", {{L"Count", 2}}, nullptr, false, true, false},
        {"cellular", {{L"Cellular System Connected", 1}}, nullptr, false, false, true},
    };
    for (const auto& item : cases) {
        // A fresh in-memory registry for each case keeps values from earlier cases out.
        platform::ScopedMemoryRegistry registry;
        for (const auto& [name, value] : item.dwords) {
            // Picks the key each value name lives under: Wifi under the hardware state, Count
            // under the desktop connections, and any other name under the phone state.
            const std::wstring key = std::wstring(name) == L"Wifi" ? L"System\\State\\Hardware"
                                     : std::wstring(name) == L"Count"
                                         ? L"System\\State\\Connections\\Desktop"
                                         : L"System\\State\\Phone";
            ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, key.c_str(), name, value), S_OK);
        }
        if (item.descriptions) {
            ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, L"System\\State\\Connections\\Network",
                                        L"Descriptions", item.descriptions),
                      S_OK);
        }
        EXPECT_EQ(IsWifiConnected(), item.wifi) << item.name;
        EXPECT_EQ(IsDesktopConnected(), item.desktop) << item.name;
        EXPECT_EQ(IsCellularConnected(), item.cellular) << item.name;
    }
}

// RegSetBinary creates the key on its first write. RegGetBinary takes the buffer size in and gives
// the stored size back, and it does so even when it fails with ERROR_MORE_DATA.
TEST(RegistryBinaryTest, WritesCreatingTheKeyAndReadsWithInOutSize) {
    platform::ScopedMemoryRegistry registry;
    const wchar_t* key = L"Software\\Vellinghast\\ZAdezAzuded";
    BYTE buffer[512] = {};
    DWORD size = sizeof buffer;
    // Nothing has been written yet, so the read fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegGetBinary(HKEY_CURRENT_USER, key, L"Login", buffer, &size), ERROR_FILE_NOT_FOUND);

    std::vector<BYTE> login(300);
    for (size_t i = 0; i < login.size(); ++i) {
        login[i] = static_cast<BYTE>(i * 7);
    }
    ASSERT_EQ(RegSetBinary(HKEY_CURRENT_USER, key, L"Login", login.data(), 300), ERROR_SUCCESS);
    ASSERT_EQ(RegSetBinary(HKEY_CURRENT_USER, key, L"Other", login.data(), 3), ERROR_SUCCESS);

    size = sizeof buffer;
    // The lowercase name still finds "Login", so value names are matched without regard to case.
    ASSERT_EQ(RegGetBinary(HKEY_CURRENT_USER, key, L"login", buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 300), login);

    // A buffer of 10 for 300 stored bytes fails and reports 300, so the caller can retry with
    // enough room.
    size = 10;
    EXPECT_EQ(RegGetBinary(HKEY_CURRENT_USER, key, L"Login", buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u);
    size = sizeof buffer;
    EXPECT_EQ(RegGetBinary(HKEY_CURRENT_USER, key, L"Missing", buffer, &size),
              ERROR_FILE_NOT_FOUND);
    // The type is not checked on reading.
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, key, L"Number", 0x01020304), S_OK);
    size = sizeof buffer;
    EXPECT_EQ(RegGetBinary(HKEY_CURRENT_USER, key, L"Number", buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
}

// Backslashes in the relative name become '/', and the result is the data home, then '/', then
// that name.
TEST(ModulePathTest, FormsPathsInTheDataHome) {
    tqtest::TempFolder home;
    platform::SetDataHome(home.path());
    wchar_t buffer[300];
    ASSERT_TRUE(GetModuleRelativePath(buffer, 300, L"Books"));
    EXPECT_EQ(std::wstring(buffer), platform::Utf8ToWide(home.path()) + L"/Books");
    ASSERT_TRUE(GetModuleRelativePath(buffer, 300, L"Books\\ver.txt"));
    EXPECT_EQ(std::wstring(buffer), platform::Utf8ToWide(home.path()) + L"/Books/ver.txt");

    // Exactly fitting, one character short, and no name.
    const size_t needed =
        platform::Utf8ToWide(home.path()).size() + std::wstring(L"/Books").size() + 1;
    // The size counts the terminating null: the home's length plus 6 for "/Books" plus 1. One less
    // fails instead of truncating the path.
    EXPECT_TRUE(GetModuleRelativePath(buffer, static_cast<DWORD>(needed), L"Books"));
    EXPECT_FALSE(GetModuleRelativePath(buffer, static_cast<DWORD>(needed - 1), L"Books"));
    EXPECT_FALSE(GetModuleRelativePath(buffer, 300, nullptr));
    platform::SetDataHome("");
}

// Homes longer than 256 or 260 characters still give full paths. Only a home past kMaxPathBytes
// makes both helpers return an empty string.
TEST(ModulePathTest, PathsAreAsLongAsTheSystemAllows) {
    // A data home of 300 characters and more (the phone's buffers held 256 or 260).
    for (const size_t length : {300u, 3000u}) {
        const std::string home = "/" + std::string(length - 1, 'h');
        platform::SetDataHome(home);
        EXPECT_EQ(BooksFolderPath(), home + "/Books");
        EXPECT_EQ(ModuleRelativePath("Books\\userStyle.css"), home + "/Books/userStyle.css");
    }
    // Longer than the system takes: no path at all, never a cut one.
    platform::SetDataHome("/" + std::string(platform::kMaxPathBytes, 'h'));
    // A home that alone exceeds the limit gives empty strings, even for an empty relative name.
    EXPECT_EQ(BooksFolderPath(), "");
    EXPECT_EQ(ModuleRelativePath(""), "");
    platform::SetDataHome("");
}

TEST(ProductVersionTest, FormatsTheVersionBlockOrGivesEmpty) {
    // Without an override the built-in block gives 1.0.0.27. The four fields are printed in
    // decimal and joined with dots.
    EXPECT_EQ(GetProductVersionString(), L"1.0.0.27");
    {
        // ScopedVersionBlock replaces the version data only while it is in scope, and std::nullopt
        // makes the block unreadable.
        platform::ScopedVersionBlock block(platform::VersionBlock{{2, 10, 300, 65535}});
        EXPECT_EQ(GetProductVersionString(), L"2.10.300.65535");
    }
    platform::ScopedVersionBlock unreadable(std::nullopt);
    EXPECT_EQ(GetProductVersionString(), L"");
}

// The guard takes over a section that is already entered and leaves it in its destructor, which
// runs while the exception unwinds.
TEST(CriticalSectionGuardTest, LeavesWhenAnExceptionPasses) {
    platform::CriticalSection section;
    try {
        section.Enter();
        CriticalSectionGuard guard(&section);
        throw 1;
    } catch (int) {
    }
    // Another thread gets it, so no entry was left behind.
    bool entered = false;
    std::thread([&] {
        entered = section.TryEnter();
        // The thread leaves again after a successful TryEnter, so the section is not left held
        // after the check.
        if (entered) {
            section.Leave();
        }
    }).join();
    EXPECT_TRUE(entered);
    // A null section is accepted, and the guard then does nothing.
    CriticalSectionGuard none(nullptr);
}

}  // namespace
