// The settings file as editors, crashes and a second program leave it: a byte-order mark, damaged
// edits one after another, two processes writing at once, a write killed half way, empty values.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "tests/platform/registry/registry_file_fixture.h"

namespace {

using platform::RegistryStore;
using platform::RegistryTree;

const wchar_t kKey[] = L"Software\\Vellinghast\\ZAdezAzuded";

// The base class keeps the registry in home/registry.txt but does not make the folder, so SetUp
// creates home before any test writes.
class RegistryDamageTest : public registrytest::RegistryFileTestBase {
protected:
    void SetUp() override { ASSERT_TRUE(platform::CreateFolder(folder_.path() + "/home")); }

    // Sorted so that the names can be compared with an expected list whatever order the directory
    // gives.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.file("home"))) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) {
        std::string text;
        platform::ReadWholeFile(folder_.file("home/" + name), text);
        return text;
    }
};

// A file starting with a byte-order mark is read normally. Rewriting it for FontSize keeps the
// values already there and makes no unreadable copy.
TEST_F(RegistryDamageTest, AByteOrderMarkIsAcceptedAndTheNextWriteKeepsEveryValue) {
    ASSERT_TRUE(platform::WriteFileAtomically(
        path_,
        "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\Vellinghast\\ZAdezAzuded]\r\n"
        "\"Trace\"=dword:00000001\r\n\"CurrentlyReading\"=\"9780000000001\"\r\n"));
    DWORD trace = 0;
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, kKey, L"Trace", &trace), S_OK);
    EXPECT_EQ(trace, 1u);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kKey, L"FontSize", 3), S_OK);
    const RegistryTree read = ReadBack();
    const std::wstring key = std::wstring(L"HKEY_CURRENT_USER\\") + kKey;
    EXPECT_NE(read.FindValue(key, L"Trace"), nullptr);
    EXPECT_NE(read.FindValue(key, L"CurrentlyReading"), nullptr);
    EXPECT_TRUE(FilesStartingWith("registry.txt.unreadable").empty());
}

// Each write after damage first copies the damaged file aside. The loop writes first, first,
// second. Writing first again matches the existing copy, so it makes no new one. Writing second
// adds "-2", giving two copies in all.
TEST_F(RegistryDamageTest, EveryDamagedVersionIsKeptInACopyOfItsOwn) {
    const std::string first = "[HKCU\\K]\n\"A\"=dword:1\n\"Broken\"=\"no closing quote\n";
    const std::string second = "[HKCU\\K]\n\"B\"=dword:2\n\"Number\"=dword:xyz\n";
    for (const std::string& damaged : {first, first, second}) {
        ASSERT_TRUE(platform::WriteFileAtomically(path_, damaged));
        ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"After", 1), S_OK);
    }
    EXPECT_EQ(FilesStartingWith("registry.txt.unreadable"),
              (std::vector<std::string>{"registry.txt.unreadable", "registry.txt.unreadable-2"}));
    EXPECT_EQ(Read("registry.txt.unreadable"), first);
    EXPECT_EQ(Read("registry.txt.unreadable-2"), second);
}

TEST_F(RegistryDamageTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 2;
    constexpr int kValues = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child uses its own store on the same file, as a second program would.
            RegistryStore store(PathSource(), nullptr);
            platform::ScopedRegistryStore scope(store);
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                const std::wstring name = L"P" + std::to_wstring(p) + L"-" + std::to_wstring(i);
                failures += RegistrySetDWORD(HKEY_CURRENT_USER, L"Shared", name.c_str(), i) != S_OK;
            }
            // _exit ends the child without returning into the test framework or running exit
            // handlers. The exit status tells the parent whether every set succeeded.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const RegistryTree read = ReadBack();
    int survived = 0;
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kValues; ++i) {
            const std::wstring name = L"P" + std::to_wstring(p) + L"-" + std::to_wstring(i);
            survived += read.FindValue(L"HKEY_CURRENT_USER\\Shared", name) != nullptr;
        }
    }
    // 2 processes times 150 values: all 300 names must be present, so neither process's writes
    // overwrote the other's.
    EXPECT_EQ(survived, kProcesses * kValues);
}

TEST_F(RegistryDamageTest, TemporariesOfAKilledWriterGoAtTheNextWrite) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 1), S_OK);
    // This stands in for the temporary left by a writer killed half way, named after the settings
    // file with a ".tmp-" suffix.
    ASSERT_TRUE(platform::WriteFileAtomically(path_ + ".tmp-Ab12Cd", "half a file"));
    ASSERT_TRUE(platform::WriteFileAtomically(folder_.file("home/other.txt.tmp-Zz"), "not ours"));
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 2), S_OK);
    EXPECT_TRUE(FilesStartingWith("registry.txt.tmp-").empty());
    // Only temporaries named after the settings file are removed. Another file's temporary stays.
    EXPECT_EQ(FilesStartingWith("other.txt.tmp-").size(), 1u);
}

TEST_F(RegistryDamageTest, EmptyValuesOfEveryTypeReadWithoutFault) {
    ASSERT_TRUE(platform::WriteFileAtomically(path_,
                                              "[HKCU\\K]\n\"S\"=hex(1):\n\"B\"=hex:\n"
                                              "\"Odd\"=hex(2):\n\"E\"=\"\"\n"));
    // The buffers are filled with nonempty content first, so that the S_OK results below must
    // really write an empty string.
    wchar_t text[8] = {L'x'};
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, L"K", L"S", text, 8), S_OK);
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, L"K", L"E", text, 8), S_OK);
    EXPECT_STREQ(text, L"");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"K", 0, 0, &key), ERROR_SUCCESS);
    BYTE bytes[4];
    DWORD size = sizeof bytes;
    EXPECT_EQ(RegQueryValueEx(key, L"B", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    size = sizeof bytes;
    // Only success is checked: hex(2) with no bytes must read without fault.
    EXPECT_EQ(RegQueryValueEx(key, L"Odd", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
