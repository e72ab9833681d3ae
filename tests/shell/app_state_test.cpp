// The application state: the book being read survives the process, and nothing stored by
// hand or by an earlier run can make the reader open a file it should not.

#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "shell/frame_messages.h"
#include "shell/view_ids.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Vellinghast\\ZAdezAzuded";

class AppStateTest : public ::testing::Test {
protected:
    void TearDown() override { AppState::DeleteInstance(); }

    // "CurrentlyReading" as stored now; "<absent>" when there is none.
    std::wstring Stored() {
        wchar_t buffer[300] = L"<absent>";
        DWORD type = 0;
        DWORD size = sizeof buffer;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return buffer;
        }
        RegQueryValueEx(key, L"CurrentlyReading", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                        &size);
        RegCloseKey(key);
        return buffer;
    }
    void Store(const std::wstring& value) {
        ASSERT_TRUE(SUCCEEDED(
            RegistrySetString(HKEY_CURRENT_USER, kKey, L"CurrentlyReading", value.c_str())));
    }

    platform::ScopedMemoryRegistry registry_;
};

TEST_F(AppStateTest, AFirstRunReadsNoBookAndStartsFromTheLibrarysDefaults) {
    AppState* state = AppState::GetInstance();
    EXPECT_EQ(AppState::GetInstance(), state);
    EXPECT_EQ(state->readingEan(), "0");
    EXPECT_EQ(state->previousViewId, 0);
    EXPECT_EQ(state->selectedIndex, 0);
    EXPECT_EQ(state->sortOrder, 17);
    EXPECT_EQ(state->selectedEan, "");
    AppState::DeleteInstance();
    EXPECT_EQ(Stored(), L"0");
}

TEST_F(AppStateTest, StoredValuesThatNameNoBookFileReadAsNoBook) {
    const struct {
        std::wstring stored;
        std::string read;
    } cases[] = {
        {L"9780000000010", "9780000000010"}, {L"0", "0"},   {L"", "0"},
        {L"../../etc/passwd", "0"},          {L"a/b", "0"}, {L"9780 000", "0"},
        {std::wstring(60, L'7'), "0"},   // longer than a book file's name allows
        {std::wstring(400, L'7'), "0"},  // longer than the value may be
    };
    for (const auto& c : cases) {
        Store(c.stored);
        EXPECT_EQ(AppState::GetInstance()->readingEan(), c.read) << c.read.size();
        AppState::DeleteInstance();
    }
}

TEST_F(AppStateTest, TheBookBeingReadIsWrittenThroughAtOnce) {
    AppState* state = AppState::GetInstance();
    EXPECT_TRUE(state->SetReadingEan("9780000000020"));
    // Not only at exit: a killed process keeps it.
    EXPECT_EQ(Stored(), L"9780000000020");
    EXPECT_EQ(state->readingEan(), "9780000000020");

    // Sign-out and deleting the book read both mean no book; so does a name that is no EAN.
    for (const char* none : {"0", "", "../x.epub"}) {
        EXPECT_TRUE(state->SetReadingEan("9780000000020"));
        EXPECT_TRUE(state->SetReadingEan(none));
        EXPECT_EQ(state->readingEan(), "0") << none;
        EXPECT_EQ(Stored(), L"0") << none;
    }

    // A fresh state reads what the last one wrote.
    EXPECT_TRUE(state->SetReadingEan("9780000000030"));
    AppState::DeleteInstance();
    EXPECT_EQ(AppState::GetInstance()->readingEan(), "9780000000030");
}

TEST_F(AppStateTest, SettingsThatCannotBeWrittenAreReportedAndTheRunGoesOn) {
    tqtest::TempFolder home;
    ASSERT_TRUE(platform::WriteFileAtomically(home.file("blocked"), "x"));
    platform::RegistryStore unwritable([&home] { return home.file("blocked/registry.txt"); },
                                       nullptr);
    platform::ScopedRegistryStore scope(unwritable);
    AppState* state = AppState::GetInstance();
    EXPECT_FALSE(state->SetReadingEan("9780000000040"));
    EXPECT_EQ(state->readingEan(), "9780000000040");
    // Unchanged: nothing to write.
    EXPECT_TRUE(state->SetReadingEan("9780000000040"));
}

// The messages views and frame share keep the numbers the session server and the host post.
static_assert(WM_SYNC_STATUS == 2030 && WM_DOWNLOAD_STATUS == 2037 &&
              WM_UPDATE_CHECK_RESULT == 2038 && WM_IMAGE_READY == 2029 && WM_RENDER_ERROR == 2041 &&
              WM_SELECTION_CHANGED == 2026);
static_assert(IsValidViewId(VIEW_BLANK) && IsValidViewId(VIEW_WEB) && !IsValidViewId(0) &&
              !IsValidViewId(8));

}  // namespace
