/*
 * Runs the program from start to exit. WinMain first lets only one instance run, bringing an
 * existing one's window forward, then RunProgram starts the frame, pumps messages and shuts down.
 * ProgramStart loads the language and graphics modules, reads the device's traits into globals and
 * registers window classes before the frame exists. ProgramShutdown deletes the frame before the
 * singletons and modules it may use. A restart asked for during the run happens only after that
 * whole shutdown.
 */
#include "shell/program.h"

#include <cstdio>
#include <cwctype>

#include "controls/browser_host.h"
#include "controls/button_kinds.h"
#include "controls/cover_image_manager.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/html_viewer.h"
#include "controls/labels.h"
#include "controls/resource_modules.h"
#include "foundation/conversions.h"
#include "foundation/platform_utils_shell.h"
#include "foundation/trace_log.h"
#include "host/reader_settings.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/shellui/shellui.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/connection_manager.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"

bool g_bQuickStart = false;
bool g_bRestartRequested = false;

namespace {

// At most 25 looks for the other instance's window, 100 ms apart: about two and a half seconds of
// waiting.
constexpr int kInstanceTries = 25;
constexpr DWORD kInstanceRetryMs = 100;

HANDLE g_instanceMutex = nullptr;

// Compares letter by letter after towlower and is true only when both strings end together:
// L"pocketpc" matches L"PocketPC", but L"Pocket" does not.
bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// A module that is missing or damaged leaves the program running on its fallbacks; the user is
// told why texts or pictures are missing. The language module may be the one that failed, so
// the text is the program's own.
void ReportModuleProblems(HWND frame, const std::string& language, const std::string& graphics) {
    std::string text;
    if (!language.empty()) {
        text += "The program's texts could not be loaded: " + language + "\n\n";
    }
    if (!graphics.empty()) {
        text += "The program's pictures could not be loaded: " + graphics + "\n\n";
    }
    if (text.empty()) {
        return;
    }
    text += "TQ Quillet runs without them. Installing the program again brings them back.";
    std::fprintf(stderr, "tq-quillet: %s\n", text.c_str());
    traceLog << "ProgramStart() " << text.c_str();
    traceLog.endLine();
    MessageBox(frame, AnsiToWide(text), L"", MB_ICONWARNING);
}

}  // namespace

std::vector<std::string> RestartCommand() {
    return platform::ShellExecuteCommand(AnsiToWide(platform::ProgramFilePath()).str(),
                                         std::wstring_view(L"Restart"));
}

bool RestartProgram() {
    const std::vector<std::string> command = RestartCommand();
    // An empty command is not tried, so the answer is false without replacing anything.
    return !command.empty() && platform::ReplaceProgram(command);
}

int CheckSingleInstance(HINSTANCE) {
    wchar_t title[260] = {};
    if (LoadString(GetProgramModule(), IDS_APP_TITLE, title, 260) <= 0) {
        return static_cast<int>(E_FAIL);
    }
    for (int attempt = 0; attempt < kInstanceTries; ++attempt) {
        // The mutex is named by the program's title, so every running instance uses the same name.
        // The first instance's handle is kept in g_instanceMutex.
        HANDLE mutex = CreateMutex(nullptr, FALSE, title);
        if (!mutex) {
            return static_cast<int>(GetLastError() == ERROR_INVALID_HANDLE ? E_INVALIDARG : E_FAIL);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            g_instanceMutex = mutex;
            return 0;
        }
        CloseHandle(mutex);
        // The other instance's window is looked up by a class name equal to the title. While it is
        // not there yet, the loop sleeps and creates the mutex again, which also lets this
        // instance run if the other one has exited meanwhile.
        HWND other = FindWindow(title, nullptr);
        if (!other) {
            platform::Sleep(kInstanceRetryMs);
            continue;
        }
        if (SetForegroundWindow(
                reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(other) | 1))) {
            return 1;
        }
    }
    // Every attempt was used up without bringing another window forward, so this instance runs.
    return 0;
}

std::unique_ptr<CMainFrame> ProgramStart(HINSTANCE, const wchar_t* commandLine, int showCommand) {
    std::string languageProblem;
    std::string graphicsProblem;
    g_hLanguageModule = LoadLanguageModule(GetUserDefaultUILanguage(), &languageProblem);
    g_hGraphicsModule = LoadGraphicsModule(&graphicsProblem);

    wchar_t platformType[256] = {};
    // Touch input is assumed only where the platform type reads PocketPC, and high resolution only
    // from a screen at least 480 pixels wide.
    g_bTouchScreen =
        SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof(platformType), platformType, 0) &&
        EqualsIgnoringCase(platformType, L"PocketPC");
    g_bHighResolution = GetSystemMetrics(SM_CXSCREEN) >= 480;

    // The edit field, the list view and the gestures of the shell.
    platform::InitShellInput();
    // COM is initialised before the HTML control and the ATL host registration that follow.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!g_hWhiteBrush) {
        g_hWhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    }
    InitHTMLControl(nullptr);
    RegisterHtmlViewerClass();
    SHOrdinal9();
    AtlAxWinInit();
    RegisterBrowserHostClasses();

    // Any non-empty command line asks for a quick start.
    g_bQuickStart = commandLine && *commandLine;
    g_bRestartRequested = false;

    auto frame = std::make_unique<CMainFrame>();
    if (!frame->CreateFrame()) {
        return nullptr;
    }
    ShowWindow(*frame, showCommand);
    // Reported once the frame is shown, so that the warning has the frame as its owner.
    ReportModuleProblems(*frame, languageProblem, graphicsProblem);
    return frame;
}

bool ProgramShutdown(std::unique_ptr<CMainFrame> frame) {
    // The frame goes first, because its views may still use the singletons and modules freed
    // below.
    frame.reset();
    FontTable::DeleteInstance();
    CoverImageManager::DeleteInstance();
    UnregisterBrowserHostClasses();
    // A language module that is the program's own is only forgotten, not freed.
    if (g_hLanguageModule && g_hLanguageModule != GetProgramModule()) {
        FreeLibrary(g_hLanguageModule);
    }
    g_hLanguageModule = nullptr;
    if (g_hGraphicsModule) {
        FreeLibrary(g_hGraphicsModule);
        g_hGraphicsModule = nullptr;
    }
    AppState::DeleteInstance();
    TQServer::DeleteInstance();
    ReleaseButtonCaches();
    ReleaseLabelCaches();
    delete ConnectionManager::GetInstance();
    ReaderSettings::DeleteInstance();
    CoUninitialize();
    // The flag is cleared so that a following start in this process begins without it.
    const bool restart = g_bRestartRequested;
    g_bRestartRequested = false;
    return restart;
}

int RunProgram(HINSTANCE instance, const wchar_t* commandLine, int showCommand, bool* restart) {
    std::unique_ptr<CMainFrame> frame = ProgramStart(instance, commandLine, showCommand);
    int exitCode = 0;
    if (frame) {
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // The exit code carried by WM_QUIT; it stays 0 when no frame was created.
        exitCode = static_cast<int>(msg.wParam);
    }
    // Threads that still wait for this thread (a start-up sign-in's message box) must not
    // hold up the shutdown that joins them.
    platform::EndUiThread();
    const bool again = ProgramShutdown(std::move(frame));
    if (restart) {
        *restart = again;
    }
    return exitCode;
}

int WinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int showCommand) {
    const int check = CheckSingleInstance(instance);
    // Failures are negative HRESULTs, and 1 means another instance was brought forward; both end
    // this process with that value.
    if (check < 0 || check == 1) {
        return check;
    }
    bool restart = false;
    const int exitCode = RunProgram(instance, commandLine, showCommand, &restart);
    if (restart) {
        // Reached only after the full shutdown in RunProgram. If replacing the process fails, the
        // exit code of this run is returned.
        RestartProgram();
    }
    return exitCode;
}
