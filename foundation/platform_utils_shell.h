#pragma once

// Opening web addresses and files, and starting programs, the way the phone's shell does, but
// never through a command shell: the target and each parameter reach the started program as
// separate arguments, whatever characters they hold.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/shellui/shell_execute.h"

// Both go through the shell's execute call (platform/shellui/shell_execute.h).

// Opens a web address or a file with the desktop's program for it (xdg-open); an executable
// file is started itself. The outcome is not reported: the result is always 1.
int ShellOpen(const wchar_t* pathOrAddress);
// Starts the program at `path` with `parameters` split at blanks into its arguments. The
// program file of this program (platform::ProgramFilePath(), with or without ".exe") replaces
// the running process by its executable (a restart). Always 1.
int ShellOpenWithParameters(const wchar_t* path, const wchar_t* parameters);

// The argument vectors the two would start (the program first).
std::vector<std::string> ShellOpenCommand(std::wstring_view pathOrAddress);
std::vector<std::string> ShellOpenWithParametersCommand(std::wstring_view path,
                                                        std::wstring_view parameters);

// Starts `arguments[0]` (searched in PATH when it has no '/') with exactly these arguments in a
// session of its own; the process id, or -1 when it could not start. Finished children are
// collected at the next start.
pid_t StartProgram(const std::vector<std::string>& arguments);

// While one exists, ShellOpen and ShellOpenWithParameters record what they would start
// instead of starting it (tests).
class ScopedShellOpenRecorder {
public:
    ScopedShellOpenRecorder() = default;
    ScopedShellOpenRecorder(const ScopedShellOpenRecorder&) = delete;
    ScopedShellOpenRecorder& operator=(const ScopedShellOpenRecorder&) = delete;

    std::vector<std::vector<std::string>> started() const { return recorder_.started(); }

private:
    platform::ScopedShellExecuteRecorder recorder_;
};
