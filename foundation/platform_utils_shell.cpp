/*
 * Offers two routes out. The command builders and StartProgram hand over to the platform layer,
 * while ShellOpen and ShellOpenWithParameters fill a shell execute record and call ShellExecuteEx.
 */
#include "foundation/platform_utils_shell.h"

namespace {

// Show command 12: maximised, on this platform.
constexpr int kShowMaximised = 12;

void Execute(const wchar_t* file, const wchar_t* parameters) {
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = kShowMaximised;
    ShellExecuteEx(&info);  // the outcome is not looked at
}

}  // namespace

std::vector<std::string> ShellOpenCommand(std::wstring_view pathOrAddress) {
    // std::nullopt tells the builder there are no parameters at all, as distinct from an empty
    // parameter text.
    return platform::ShellExecuteCommand(pathOrAddress, std::nullopt);
}

std::vector<std::string> ShellOpenWithParametersCommand(std::wstring_view path,
                                                        std::wstring_view parameters) {
    return platform::ShellExecuteCommand(path, parameters);
}

pid_t StartProgram(const std::vector<std::string>& arguments) {
    return platform::StartProgram(arguments);
}

int ShellOpen(const wchar_t* pathOrAddress) {
    if (pathOrAddress) {
        Execute(pathOrAddress, nullptr);
    }
    return 1;
}

int ShellOpenWithParameters(const wchar_t* path, const wchar_t* parameters) {
    if (path) {
        // A null parameter text is passed on as an empty one.
        Execute(path, parameters ? parameters : L"");
    }
    return 1;
}
