#pragma once

// The shell's execute call: opening web addresses and files with the desktop's programs, and
// starting programs, never through a command shell: the target and each parameter reach the
// started program as separate arguments, whatever characters they hold. The program's own file
// (platform::ProgramFilePath(), with or without ".exe") names the running executable, which
// is not started beside this process but replaces it in place (a restart: the two never
// overlap on one database).

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/win/win_defs.h"

struct SHELLEXECUTEINFO {
    DWORD cbSize;  // sizeof(SHELLEXECUTEINFO)
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;        // ignored: the default action
    LPCWSTR lpFile;        // a web address, a file, or a program
    LPCWSTR lpParameters;  // split at blanks into a program's arguments; null for none
    LPCWSTR lpDirectory;   // ignored
    int nShow;
    HINSTANCE hInstApp;  // out: 33 when started, 2 when nothing could be
};

inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_STARTED = 33;

// Starts what the record names. FALSE when there is nothing to start or it could not start.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

namespace platform {

// The argument vector ShellExecuteEx starts for a target and its parameters (nullopt: none
// given), the program first; empty when there is nothing to start. `ownProgram` (optional)
// tells whether the target was the program's own file.
std::vector<std::string> ShellExecuteCommand(std::wstring_view file,
                                             std::optional<std::wstring_view> parameters,
                                             bool* ownProgram = nullptr);

// Starts `arguments[0]` (searched in PATH when it has no '/') with exactly these arguments in a
// session of its own; the process id, or -1 when it could not start. Finished children are
// collected at the next start.
pid_t StartProgram(const std::vector<std::string>& arguments);

// Replaces this process by `arguments[0]` with these arguments (the same process id; every
// descriptor opened close-on-exec is released). Returns only on failure, false.
bool ReplaceProgram(const std::vector<std::string>& arguments);

// While one exists, ShellExecuteEx records what it would start instead of starting it (tests).
class ScopedShellExecuteRecorder {
public:
    ScopedShellExecuteRecorder();
    ~ScopedShellExecuteRecorder();
    ScopedShellExecuteRecorder(const ScopedShellExecuteRecorder&) = delete;
    ScopedShellExecuteRecorder& operator=(const ScopedShellExecuteRecorder&) = delete;

    std::vector<std::vector<std::string>> started() const;
};

}  // namespace platform
