/*
 * Exercises the registry API against an in-memory store that each test gets fresh from the
 * fixture. Keys are opened and created by path under separate roots, relative to handles and
 * without regard to case. Value queries follow the size-probe and ERROR_MORE_DATA protocol, and
 * closed or fabricated handles are rejected. The Registry* helpers return HRESULTs and clear their
 * output when they fail. Nested scoped stores hide the outer one and restore it on exit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

namespace {

constexpr const wchar_t* kAppKey = L"Software\\Vellinghast\\ZAdezAzuded";

class RegistryApiTest : public ::testing::Test {
protected:
    // Constructed before each test and destroyed after it, so no key outlives a test.
    platform::ScopedMemoryRegistry registry_;
};

TEST_F(RegistryApiTest, OpenFindsOnlyKeysThatExist) {
    HKEY key = nullptr;
    // A failed open leaves the out handle null.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kAppKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The same path in other case opens the key created above rather than making a second one.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"SOFTWARE\\vellinghast\\zadezazuded", 0, nullptr,
                             0, 0, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    // Parents are created with the key; a trailing separator names the key itself.
    for (const wchar_t* path : {L"Software", L"Software\\Vellinghast", L"software\\VELLINGHAST\\",
                                L"\\Software\\\\Vellinghast\\ZAdezAzuded\\"}) {
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, 0, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
    // The roots are separate.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppKey, 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, HandlesAreCheckedAndKeysOpenRelativeToHandles) {
    HKEY parent = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, 0, nullptr, &parent, nullptr),
        ERROR_SUCCESS);
    HKEY child = nullptr;
    // The subkey path is relative to parent, so the key is Software\Child Key under the
    // current-user root.
    ASSERT_EQ(RegCreateKeyEx(parent, L"Child Key", 0, nullptr, 0, 0, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(child, L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    DWORD read = 0;
    // Both the key path and the value name match without regard to case.
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"Software\\child key", L"n", &read), S_OK);
    EXPECT_EQ(read, 1u);

    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    // A handle is invalid once closed, and a second close reports it instead of succeeding.
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    DWORD size = sizeof read;
    EXPECT_EQ(RegQueryValueEx(child, L"N", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(child, L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValue(child, L"N"), ERROR_INVALID_HANDLE);
    // A value never returned by the API is refused as a handle.
    HKEY made = reinterpret_cast<HKEY>(std::uintptr_t{12345678});
    EXPECT_EQ(RegOpenKeyEx(made, L"x", 0, 0, &child), ERROR_INVALID_HANDLE);
    RegCloseKey(parent);
}

TEST_F(RegistryApiTest, QueryReportsSizesAndTheThreeResults) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kAppKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Three characters plus the terminator, so sizeof text is 4 * sizeof(wchar_t) bytes,
    // terminator included.
    const wchar_t text[] = L"Zoë";
    ASSERT_EQ(
        RegSetValueEx(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
        ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer only probes: the type and the full byte size come back.
    EXPECT_EQ(RegQueryValueEx(key, L"NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);

    wchar_t small[2] = {L'x', L'y'};
    size = sizeof small;
    // When the buffer is too small, the call reports ERROR_MORE_DATA and sets size to the size
    // needed. Nothing is written into the buffer.
    EXPECT_EQ(
        RegQueryValueEx(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(small[0], L'x');  // untouched

    wchar_t buffer[16] = {};
    size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueEx(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    EXPECT_STREQ(buffer, text);

    size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueEx(key, L"Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused.
    EXPECT_EQ(
        RegQueryValueEx(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
        ERROR_INVALID_PARAMETER);

    EXPECT_EQ(RegDeleteValue(key, L"name"), ERROR_SUCCESS);
    // A second delete finds nothing to delete.
    EXPECT_EQ(RegDeleteValue(key, L"name"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, L"Name", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryApiTest, SetKeepsTheFirstSpellingAndChecksItsInput) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"K", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[3] = {1, 2, 3};
    // The second set, in other case, replaces the data (3 bytes becomes 2) but keeps the name as
    // first written.
    EXPECT_EQ(RegSetValueEx(key, L"Value", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, L"VALUE", 0, REG_BINARY, bytes, 2), ERROR_SUCCESS);
    const auto tree = registry_.store().Snapshot();
    // The snapshot holds only K, the one key created.
    ASSERT_EQ(tree.keys().size(), 1u);
    const auto& values = tree.keys().begin()->second.values;
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->second.name, L"Value");
    EXPECT_EQ(values.begin()->second.data.size(), 2u);

    // A REG_DWORD needs exactly 4 bytes, and a null pointer is refused unless the size is 0.
    EXPECT_EQ(RegSetValueEx(key, L"D", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(key, L"D", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(key, L"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    // A text value ends at its first null character, whatever size it was given with.
    const wchar_t text[] = L"ab\0cd";
    EXPECT_EQ(RegSetValueEx(key, L"T", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    wchar_t buffer[8];
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, L"K", L"T", buffer, 8), S_OK);
    EXPECT_STREQ(buffer, L"ab");

    HKEY bad = nullptr;
    // A key name with a line break is refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"A\nB", 0, nullptr, 0, 0, nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryApiTest, ShellHelpersReadZeroOrEmptyWhenTheyCannotRead) {
    DWORD number = 77;
    // On failure the helper still writes 0 over the caller's 77.
    EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, kAppKey, L"Trace", &number)));
    EXPECT_EQ(number, 0u);

    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kAppKey, L"Trace", 1), S_OK);
    ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, kAppKey, L"Text", L"12345"), S_OK);
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, kAppKey, L"trace", &number), S_OK);
    EXPECT_EQ(number, 1u);

    wchar_t text[8] = L"preset";
    // The count is in characters: 6 holds "12345" plus the terminator, while 5 below does not.
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, kAppKey, L"TEXT", text, 6), S_OK);
    EXPECT_STREQ(text, L"12345");
    // Too long for the buffer, of another type, or absent: empty.
    EXPECT_TRUE(FAILED(RegistryGetString(HKEY_CURRENT_USER, kAppKey, L"Text", text, 5)));
    EXPECT_STREQ(text, L"");
    wcscpy(text, L"preset");
    // Trace is a DWORD, so reading it as a string fails and clears the buffer.
    EXPECT_TRUE(FAILED(RegistryGetString(HKEY_CURRENT_USER, kAppKey, L"Trace", text, 8)));
    EXPECT_STREQ(text, L"");
    number = 5;
    EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, kAppKey, L"Text", &number)));
    EXPECT_EQ(number, 0u);

    EXPECT_EQ(RegistryDeleteValue(HKEY_CURRENT_USER, kAppKey, L"TRACE"), S_OK);
    // A missing value and a missing key both come back as
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    EXPECT_EQ(RegistryDeleteValue(HKEY_CURRENT_USER, kAppKey, L"Trace"),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegistryDeleteValue(HKEY_CURRENT_USER, L"No\\Such\\Key", L"Trace"),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryApiTest, NamesCompareWithoutCaseBeyondAscii) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"Ärger\\Schlüssel", L"Größe", 7), S_OK);
    DWORD number = 0;
    // Ä, Ü and Ö match their capitals, but ß is compared as one character, so "GROSSE" below does
    // not match.
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"ÄRGER\\SCHLÜSSEL", L"GRÖßE", &number), S_OK);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"ÄRGER\\SCHLÜSSEL", L"GROSSE", &number),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryApiTest, ScopedStoresNestAndRestore) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 1), S_OK);
    {
        // While inner lives it takes the place of the fixture's store, so K\V is not visible.
        platform::ScopedMemoryRegistry inner;
        DWORD number = 9;
        EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, L"K", L"V", &number)));
        // Tests set the connection state directly.
        ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Hardware", L"Wifi", 0x10),
                  S_OK);
        EXPECT_EQ(
            RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"System\\State\\Hardware", L"Wifi", &number),
            S_OK);
        EXPECT_EQ(number, 0x10u);
    }
    DWORD number = 0;
    // Once inner is destroyed, the fixture's store and its value are in use again.
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"K", L"V", &number), S_OK);
    EXPECT_EQ(number, 1u);
}

}  // namespace
