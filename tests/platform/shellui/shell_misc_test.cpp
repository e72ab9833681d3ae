/*
 * Checks several shell services of the platform layer from the outside. It tests how a locale
 * string and the LC_ALL, LC_MESSAGES and LANG variables choose a UI language id. It tests how
 * ReflectNotifications hands a child control's WM_COMMAND, WM_NOTIFY and owner-draw reports back
 * to that control as OCM_ messages, and what ShellExecuteEx records as started. It also tests how
 * desktop focus, foreground changes and cursor changes reach the active window and a recording
 * display driver. The fixture tests use ShellTest's MakeOwner and Log, and the last test only
 * requires that calls with nothing to do here still report success.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/paths.h"

#include "shell_fixture.h"

namespace shelltest {
namespace {

// The country part chooses the variant, so de_DE and de_AT differ while es_ES and es_AR agree, and
// a suffix after the dot or an @ modifier leaves these results unchanged; C, POSIX and the unknown
// xx_YY all expect 0x0409.
TEST(UiLanguageTest, TheLocaleNamesTheLanguage) {
    struct Case {
        const char* locale;
        LANGID id;
    };
    for (const Case& c :
         {Case{"de_DE.UTF-8", 0x0407}, Case{"de_AT.UTF-8", 0x0C07}, Case{"fr_CA", 0x0C0C},
          Case{"fr", 0x040C}, Case{"es_ES.UTF-8@euro", 0x0C0A}, Case{"es_AR", 0x0C0A},
          Case{"zh_CN.GB18030", 0x0804}, Case{"it_IT", 0x0410}, Case{"C", 0x0409},
          Case{"POSIX", 0x0409}, Case{"xx_YY", 0x0409}, Case{"", 0x0409}}) {
        EXPECT_EQ(platform::LanguageIdOfLocale(c.locale), c.id) << c.locale;
    }
    // LC_ALL outranks LC_MESSAGES, which outranks LANG; nothing set is English.
    const char* saved[3];
    // The names are in the order of precedence under test, and all three are cleared first so the
    // outside environment cannot decide the first expectation.
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Later setenv and unsetenv calls may invalidate getenv's pointer, so each value is copied out
    // at once; saved[i] is then used only to remember whether the variable was set.
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        copies[i] = saved[i] ? saved[i] : "";
        unsetenv(names[i]);
    }
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    // Each step adds a higher-ranked variable on top of the earlier ones: LANG it_IT gives 0x0410,
    // then LC_MESSAGES fr_FR wins with 0x040C, then LC_ALL de_CH wins with 0x0807.
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0410);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x040C);
    setenv("LC_ALL", "de_CH.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0807);
    // Puts each variable back from its copy, or removes it if it was unset, so later tests see the
    // environment they started with.
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            setenv(names[i], copies[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

// A function-local static lets the plain ControlProc record into it; it lives for the whole
// program, so a test clears it before it counts entries.
std::vector<Heard>& ControlLog() {
    static std::vector<Heard> log;
    return log;
}

// Logs and answers 7 for every message at or above OCM__BASE, where reflected messages arrive, so
// a test can see the control's answer come back through ReflectNotifications' result.
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= OCM__BASE) {
        ControlLog().push_back({hwnd, msg, wParam, lParam});
        return 7;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

using ShellMiscTest = ShellTest;

TEST_F(ShellMiscTest, AControlsReportsComeBackToItAsReflectedMessages) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = L"Control";
    RegisterClass(&wc);
    HWND parent = MakeOwner();
    // The menu argument of a child window carries its control id, 42 here, which the reports below
    // quote in wParam or in NMHDR.
    HWND control = CreateWindowEx(0, L"Control", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                  reinterpret_cast<HMENU>(42), nullptr, nullptr);
    // A second top-level window that is not a child of parent, used as a report source that must
    // not be reflected.
    HWND stranger = MakeOwner();
    ControlLog().clear();
    LRESULT result = 0;
    // A control's WM_COMMAND has its id in the low word, its notification code in the high word
    // and its handle in lParam; the handle chooses which child receives the reflection.
    EXPECT_TRUE(ReflectNotifications(parent, WM_COMMAND, MAKEWPARAM(42, 0x100),
                                     reinterpret_cast<LPARAM>(control), &result));
    EXPECT_EQ(result, 7);
    // For WM_NOTIFY the sender is named by the NMHDR header, whose first field is the control's
    // handle and second its id.
    NMHDR header{control, 42, 0xFFFFFF9Bu};
    EXPECT_TRUE(
        ReflectNotifications(parent, WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header), &result));
    int drawItem = 0;  // the owner-draw record is the control's business
    // Here the control is matched by the id 42 in wParam; the log below shows this message
    // reflected as OCM_DRAWITEM.
    EXPECT_TRUE(
        ReflectNotifications(parent, 0x002B, 42, reinterpret_cast<LPARAM>(&drawItem), &result));
    ASSERT_EQ(ControlLog().size(), 3u);
    EXPECT_EQ(ControlLog()[0].msg, OCM_COMMAND);
    EXPECT_EQ(ControlLog()[0].wParam, MAKEWPARAM(42, 0x100));
    EXPECT_EQ(ControlLog()[1].msg, OCM_NOTIFY);
    EXPECT_EQ(ControlLog()[2].msg, OCM_DRAWITEM);
    // Reflected messages are the original offset by 0x2000, so OCM_COMMAND is 0x2000 plus
    // WM_COMMAND.
    EXPECT_EQ(OCM_COMMAND, 0x2000u + WM_COMMAND);

    // Menu commands, other windows' reports and other messages are not reflected.
    ControlLog().clear();
    // Each of these returns false and logs nothing: 5005 with a null lParam is a menu command,
    // stranger is not a child of parent, id 99 names no child, and WM_PAINT is not a report.
    EXPECT_FALSE(ReflectNotifications(parent, WM_COMMAND, 5005, 0, &result));
    EXPECT_FALSE(
        ReflectNotifications(parent, WM_COMMAND, 1, reinterpret_cast<LPARAM>(stranger), &result));
    EXPECT_FALSE(ReflectNotifications(parent, 0x002B, 99, 0, &result));
    EXPECT_FALSE(ReflectNotifications(parent, WM_PAINT, 0, 0, &result));
    EXPECT_TRUE(ControlLog().empty());
}

TEST_F(ShellMiscTest, TheExecuteCallStartsWhatItIsGivenAndKnowsTheProgramsOwnFile) {
    // Captures the command lines that ShellExecuteEx starts while the recorder lives; they are
    // read back below through started().
    platform::ScopedShellExecuteRecorder recorder;
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    // The expectation below shows the ';' and '$(x)' characters reaching xdg-open unchanged, as a
    // single argument.
    info.lpFile = L"https://example.com/a?b=1;c=$(x)";
    info.nShow = SW_SHOWMAXIMIZED;
    EXPECT_TRUE(ShellExecuteEx(&info));
    // On success hInstApp holds SE_ERR_STARTED, not a module handle.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_STARTED);
    // The program's own file is recorded as started directly, with lpParameters as its argument,
    // instead of through xdg-open.
    const std::wstring own = platform::Utf8ToWide(platform::ProgramFilePath());
    info.lpFile = own.c_str();
    info.lpParameters = L"Restart";
    EXPECT_TRUE(ShellExecuteEx(&info));
    // An empty file name fails, and so does a cbSize other than sizeof(info) below; neither is
    // recorded, since only two starts are expected.
    info.lpFile = L"";
    EXPECT_FALSE(ShellExecuteEx(&info));
    info.cbSize = 12;
    EXPECT_FALSE(ShellExecuteEx(&info));
    const auto started = recorder.started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0],
              (std::vector<std::string>{"xdg-open", "https://example.com/a?b=1;c=$(x)"}));
    ASSERT_EQ(started[1].size(), 2u);
    // Compares only the file name after the last '/'; with no slash, npos + 1 wraps to 0 and the
    // whole string is compared.
    EXPECT_EQ(started[1][0].substr(started[1][0].rfind('/') + 1), "platform_shellui_tests");
    EXPECT_EQ(started[1][1], "Restart");
}

// Counts the driver calls that the focus test checks; waiting and waking do nothing.
class RecordingDriver : public platform::DisplayDriver {
public:
    void WaitForInput(std::int64_t) override {}
    void Wake() override {}
    void Raise() override { ++raised; }
    void Minimize() override { ++minimized; }
    void CursorChanged() override { ++cursorChanges; }
    int raised = 0;
    int minimized = 0;
    int cursorChanges = 0;
};

TEST_F(ShellMiscTest, TheDesktopsFocusAndTheForegroundReachTheActiveWindow) {
    RecordingDriver driver;
    // The driver lives on the stack, so it is uninstalled again at the end before it goes out of
    // scope.
    platform::SetDisplayDriver(&driver);
    HWND frame = MakeOwner();
    Log().clear();
    // The repeated false changes nothing, so the log holds two entries: first a deactivation, then
    // an activation, judged by the low word of wParam.
    platform::SetDesktopFocus(false);
    platform::SetDesktopFocus(false);  // once is news, twice is not
    platform::SetDesktopFocus(true);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(LOWORD(Log()[0].wParam), WA_INACTIVE);
    EXPECT_NE(LOWORD(Log()[1].wParam), WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), frame);

    // To the background and back, as the reader's Home command and a second start do it.
    Log().clear();
    // Bringing the desktop window to the foreground minimises through the driver and deactivates
    // the frame; bringing the frame back raises it and activates it.
    EXPECT_TRUE(SetForegroundWindow(GetDesktopWindow()));
    EXPECT_EQ(driver.minimized, 1);
    EXPECT_TRUE(SetForegroundWindow(frame));
    EXPECT_EQ(driver.raised, 1);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(LOWORD(Log()[0].wParam), WA_INACTIVE);
    EXPECT_NE(LOWORD(Log()[1].wParam), WA_INACTIVE);

    // Sent to the background by the program, brought back by the user on the desktop.
    Log().clear();
    // After the program's own move to the background, a desktop focus loss and gain still make
    // frame active again; the last of the two logged entries is an activation.
    SetForegroundWindow(GetDesktopWindow());
    platform::SetDesktopFocus(false);
    platform::SetDesktopFocus(true);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_NE(LOWORD(Log()[1].wParam), WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), frame);

    // The wait cursor reaches the real window at once.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    SetCursor(nullptr);
    EXPECT_EQ(driver.cursorChanges, 2);
    platform::SetDisplayDriver(nullptr);
}

TEST(ShellNoOpsTest, CallsWithoutMeaningHereSucceed) {
    // Each call only has to succeed or return, and CoUninitialize balances CoInitializeEx.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(InitHTMLControl(nullptr));
    EXPECT_TRUE(AtlAxWinInit());
    SHACTIVATEINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(SHHandleWMSettingChange(nullptr, 0, 0, &info));
    SHOrdinal9();
    SHOrdinal69(nullptr, 4);
    CoUninitialize();
}

}  // namespace
}  // namespace shelltest
