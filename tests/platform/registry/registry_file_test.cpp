#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "tests/platform/registry/registry_file_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::RegistryStore;
using platform::RegistryTree;

std::vector<BYTE> AllBytes() {
    std::vector<BYTE> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<BYTE>(i));
    }
    return bytes;
}

class RegistryFileTest : public registrytest::RegistryFileTestBase {
protected:
    bool HasTemporaryFile() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.file("home"), error)) {
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string FileText() {
        std::string text;
        platform::ReadWholeFile(path_, text);
        return text;
    }
};

TEST_F(RegistryFileTest, RoundTripsWhatAUserOrTheProgramMayWrite) {
    const std::vector<std::wstring> texts = {
        L"line one\nline two\r\n",
        L"say \"hi\"",
        L"C:\\folder\\",
        L"a=b=c",
        L"Zoë — 日本語 😀",
        L"",
        L"  blanks around  ",
        L"tab\there",
        L"\x01\x1f\x7f controls",
        L"[not a key]",
        L"; not a comment",
        L"\\u{41} is no escape",
        std::wstring(1, wchar_t(0xD800)),
    };
    const std::vector<std::wstring> names = {
        L"Name With Spaces", L"=", L"\"quoted\"", L"", L"@", L"Ärger", L"new\nline", L"back\\slash",
    };
    const wchar_t* key = L"Software\\Key With Spaces\\Sub [1]\\Schlüssel";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::wstring name = L"Text " + std::to_wstring(i);
        ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, key, name.c_str(), texts[i].c_str()), S_OK);
    }
    for (const auto& name : names) {
        ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, key, name.c_str(), name.c_str()), S_OK);
    }
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Empty Key", 0, nullptr, 0, 0, nullptr, &handle,
                             nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, 0, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const auto bytes = AllBytes();
    ASSERT_EQ(RegSetValueEx(handle, L"Login", 0, REG_BINARY, bytes.data(), 256), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(handle, L"Other type", 0, 11, bytes.data(), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(handle, L"No bytes", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(handle);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, key, L"Max", 0xFFFFFFFF), S_OK);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, nullptr, L"At the root", 3), S_OK);

    const RegistryTree read = ReadBack();
    EXPECT_EQ(read, store_.Snapshot());
    ASSERT_TRUE(read.HasKey(L"HKEY_LOCAL_MACHINE\\Empty Key"));
    const auto* login = read.FindValue(std::wstring(L"HKEY_CURRENT_USER\\") + key, L"LOGIN");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->data, bytes);
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto* value = read.FindValue(std::wstring(L"HKEY_CURRENT_USER\\") + key,
                                           L"text " + std::to_wstring(i));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(platform::StringValueText(value->data), texts[i]) << i;
    }

    struct stat st;
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Readable by a person: one line a value, texts as UTF-8.
    const std::string text = FileText();
    EXPECT_NE(text.find("\"Max\"=dword:ffffffff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Text 4\"=\"Zoë — 日本語 😀\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Text 0\"=\"line one\\nline two\\r\\n\"\n"), std::string::npos) << text;
}

TEST_F(RegistryFileTest, ReadsAFileEditedByHand) {
    platform::CreateFolder(folder_.file("home"));
    ASSERT_TRUE(
        platform::WriteFileAtomically(path_,
                                      "# switched on by hand\r\n"
                                      "[HKCU\\Software\\Vellinghast\\ZAdezAzuded]\r\n"
                                      "  \"Trace\" = DWORD:1\r\n"
                                      "\"VersionUrl\"=\"http://127.0.0.1:8080/ver.txt\"   \r\n"
                                      "\r\n"
                                      "[hkey_local_machine\\System\\GWE]\n"
                                      "@=\"default\"\n"
                                      "\"Bytes\"=hex: 0A, ff ,00\n"));
    DWORD trace = 0;
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"Software\\Vellinghast\\ZAdezAzuded", L"Trace",
                               &trace),
              S_OK);
    EXPECT_EQ(trace, 1u);
    wchar_t text[260];
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, L"Software\\Vellinghast\\ZAdezAzuded",
                                L"VersionUrl", text, 260),
              S_OK);
    EXPECT_STREQ(text, L"http://127.0.0.1:8080/ver.txt");
    EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, L"System\\GWE", nullptr, text, 260), S_OK);
    EXPECT_STREQ(text, L"default");
    const RegistryTree tree = store_.Snapshot();
    const auto* bytes = tree.FindValue(L"HKEY_LOCAL_MACHINE\\System\\GWE", L"Bytes");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->data, (std::vector<BYTE>{0x0A, 0xFF, 0x00}));

    // An edit while the program runs is seen at the next read.
    ASSERT_TRUE(platform::WriteFileAtomically(
        path_, "[HKEY_CURRENT_USER\\Software\\Vellinghast\\ZAdezAzuded]\n\"Trace\"=dword:0\n"));
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"Software\\Vellinghast\\ZAdezAzuded", L"Trace",
                               &trace),
              S_OK);
    EXPECT_EQ(trace, 0u);
}

TEST_F(RegistryFileTest, KeepsLinesItCannotReadBesideTheFile) {
    platform::CreateFolder(folder_.file("home"));
    const std::string original =
        "\"Orphan\"=dword:1\n"
        "[HKCU\\K]\n"
        "\"Good\"=dword:00000002\n"
        "\"Broken\"=\"no closing quote\n"
        "\"Number\"=dword:xyz\n"
        "[NOWHERE\\K]\n"
        "\"Lost\"=dword:3\n";
    ASSERT_TRUE(platform::WriteFileAtomically(path_, original));
    DWORD number = 0;
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"K", L"Good", &number), S_OK);
    EXPECT_EQ(number, 2u);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"New", 4), S_OK);

    std::string kept;
    ASSERT_TRUE(platform::ReadWholeFile(path_ + ".unreadable", kept));
    EXPECT_EQ(kept, original);
    RegistryTree parsed;
    EXPECT_TRUE(platform::ParseRegistryText(FileText(), parsed).empty());
    EXPECT_NE(parsed.FindValue(L"HKEY_CURRENT_USER\\K", L"New"), nullptr);

    RegistryTree tree;
    const auto problems = platform::ParseRegistryText(original, tree);
    std::vector<int> lines;
    for (const auto& problem : problems) {
        lines.push_back(problem.line);
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 4, 5, 6, 7}));
}

TEST_F(RegistryFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder in the file's place cannot be read, whoever runs the test.
    ASSERT_TRUE(platform::CreateFolder(path_));
    EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 1),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(platform::FolderExists(path_));
}

TEST_F(RegistryFileTest, ALeftoverTemporaryFileDoesNotDisturbTheOldFile) {
    // What a crash between writing the temporary file and the rename leaves behind.
    ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"old"), S_OK);
    const std::string text = FileText();
    ASSERT_TRUE(platform::WriteFileAtomically(path_ + ".tmp-Ab12Cd",
                                              text.substr(0, text.size() / 2) + "\"V\"=\"ne"));
    wchar_t read[16];
    RegistryStore fresh(PathSource(), nullptr);
    platform::ScopedRegistryStore scope(fresh);
    EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, L"K", L"V", read, 16), S_OK);
    EXPECT_STREQ(read, L"old");
    EXPECT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"new"), S_OK);
    EXPECT_EQ(ReadBack().FindValue(L"HKEY_CURRENT_USER\\K", L"V")->data,
              platform::MakeStringValue(L"V", L"new").data);
}

TEST_F(RegistryFileTest, AFullDiskIsToldAsSuchAndLeavesTheOldFile) {
    ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"old"), S_OK);
    const std::string text = FileText();
    for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{text.size() / 2}}) {
        platform::LimitFileWritesForTests(room);
        const HRESULT written = RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"new");
        platform::LimitFileWritesForTests(platform::kNoWriteLimit);
        EXPECT_EQ(written, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << room;
        EXPECT_EQ(FileText(), text);
        EXPECT_FALSE(HasTemporaryFile());
    }
    EXPECT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"new"), S_OK);
}

TEST_F(RegistryFileTest, LeftoverTemporaryFilesGoAtTheNextStart) {
    ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, L"K", L"V", L"old"), S_OK);
    ASSERT_TRUE(platform::WriteFileAtomically(path_ + ".tmp-Ab12Cd", "half a file"));
    ASSERT_TRUE(HasTemporaryFile());
    RegistryStore fresh(PathSource(), nullptr);
    fresh.RemoveLeftovers();
    EXPECT_FALSE(HasTemporaryFile());
    EXPECT_TRUE(platform::FileExists(path_));
}

TEST_F(RegistryFileTest, AProcessKilledWhileWritingLeavesAWholeFile) {
    constexpr size_t kBlobSize = 256 * 1024;
    int leftovers = 0;
    for (int round = 0; round < 4; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            RegistryStore store(PathSource(), nullptr);
            platform::ScopedRegistryStore scope(store);
            HKEY key = nullptr;
            RegCreateKeyEx(HKEY_CURRENT_USER, L"K", 0, nullptr, 0, 0, nullptr, &key, nullptr);
            for (int k = 1; k < 500; ++k) {
                const std::vector<BYTE> blob(kBlobSize, static_cast<BYTE>(round * 40 + k));
                RegSetValueEx(key, L"Blob", 0, REG_BINARY, blob.data(), kBlobSize);
                if (write(ready[1], "w", 1) != 1) {
                    break;
                }
            }
            _exit(0);
        }
        close(ready[1]);
        // The child never outlives this round, whatever fails below.
        struct KillAtEnd {
            pid_t pid;
            ~KillAtEnd() {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } killAtEnd{child};
        // Two whole writes; the third is under way.
        for (int writes = 0; writes < 2;) {
            char done[2];
            const ssize_t n = read(ready[0], done, sizeof done);
            ASSERT_GT(n, 0);
            writes += static_cast<int>(n);
        }
        // Strike while the new text is in its temporary file, before the rename.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!HasTemporaryFile() && std::chrono::steady_clock::now() < giveUp) {
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);

        leftovers += HasTemporaryFile() ? 1 : 0;
        std::string text = FileText();
        RegistryTree tree;
        ASSERT_TRUE(platform::ParseRegistryText(text, tree).empty()) << "round " << round;
        const auto* blob = tree.FindValue(L"HKEY_CURRENT_USER\\K", L"Blob");
        ASSERT_NE(blob, nullptr);
        ASSERT_EQ(blob->data.size(), kBlobSize);
        EXPECT_EQ(std::vector<BYTE>(kBlobSize, blob->data[0]), blob->data) << "round " << round;
    }
    // The kills did land between the write and the rename.
    EXPECT_GT(leftovers, 0);
}

TEST_F(RegistryFileTest, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kValues = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kValues; ++i) {
                const std::wstring name = L"T" + std::to_wstring(t) + L"-" + std::to_wstring(i);
                RegistrySetDWORD(HKEY_CURRENT_USER, L"Shared", name.c_str(), t * 100 + i);
                DWORD read = 0;
                RegistryGetDWORD(HKEY_CURRENT_USER, L"Shared", name.c_str(), &read);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const RegistryTree read = ReadBack();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kValues; ++i) {
            const std::wstring name = L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i);
            const auto* value = read.FindValue(L"HKEY_CURRENT_USER\\Shared", name);
            ASSERT_NE(value, nullptr) << t << " " << i;
            EXPECT_EQ(*value, platform::MakeDwordValue(value->name, t * 100 + i));
        }
    }
}

TEST(RegistryDefaultStoreTest, LivesInTheDataHome) {
    tqtest::TempFolder home;
    platform::SetDataHome(home.path());
    EXPECT_EQ(platform::RegistryFilePath(), home.file("registry.txt"));
    EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 1), S_OK);
    EXPECT_TRUE(platform::FileExists(home.file("registry.txt")));
    platform::SetDataHome("");
}

}  // namespace
