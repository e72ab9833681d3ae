/*
 * Turns a target and its optional parameters into an argument vector, then starts it without any
 * command shell. ShellExecuteCommand picks the vector: URLs, documents and a bare executable go
 * through OpenCommand, while a program given parameters is followed by them split at blanks.
 * ShellExecuteEx then records the vector while a recorder exists, or else replaces this process
 * (its own program) or spawns a child. g_mutex guards the list of children and the recorder state,
 * which every entry point shares.
 */
#include "platform/shellui/shell_execute.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

extern char** environ;

namespace {

// It has no '/', so StartProgram looks it up in PATH.
constexpr const char* kOpener = "xdg-open";

// Guards g_children, g_recorders and g_recorded together.
std::mutex g_mutex;
std::vector<pid_t> g_children;
// The number of live recorders; nested recorders share one record.
int g_recorders = 0;
std::vector<std::vector<std::string>> g_recorded;

// "scheme:" of two or more characters ("C:" is a drive, not a scheme).
bool HasUrlScheme(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
        if (!letter && !(i > 0 && other)) {
            return false;
        }
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    // A directory with its execute bit set fails S_ISREG, so it is opened as a document, not run.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A path is never taken for an option of the program it is handed to.
std::string AsArgument(std::string path) {
    // "-x.pdf" becomes "./-x.pdf". A program named this way now contains '/', so StartProgram runs
    // it as a path instead of searching PATH.
    return path.front() == '-' ? "./" + path : path;
}

std::string RunningExecutable() {
    char buffer[4096];
    // readlink writes no terminator; the returned length bounds the string. An empty result means
    // the path could not be read.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The order of cases matters. A URL is never tested as a file. An executable file runs with no
// arguments. Anything else, including a missing file, goes to the opener. An empty target gives an
// empty vector, which ShellExecuteEx reports as file not found.
std::vector<std::string> OpenCommand(const std::string& target) {
    if (target.empty()) {
        return {};
    }
    if (HasUrlScheme(target)) {
        return {kOpener, target};
    }
    if (IsExecutableFile(target)) {
        return {AsArgument(target)};
    }
    return {kOpener, AsArgument(target)};
}

// The pointers point into `arguments`, so that vector must outlive the returned one and stay
// unchanged. The trailing null is the terminator that spawn and exec require.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool own = false;
    const auto parameters =
        info->lpParameters ? std::optional<std::wstring_view>(info->lpParameters) : std::nullopt;
    const auto arguments = platform::ShellExecuteCommand(info->lpFile, parameters, &own);
    // This is set first so that every failing return below leaves SE_ERR_FNF.
    info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    if (arguments.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Recording comes before both replacing and spawning, so a test never restarts the process
        // even when it targets its own program.
        if (g_recorders > 0) {
            g_recorded.push_back(arguments);
            info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_STARTED);
            return TRUE;
        }
    }
    // ReplaceProgram returns only when exec fails, so `started` can be false only then; on success
    // this process's image is gone.
    const bool started =
        own ? platform::ReplaceProgram(arguments) : platform::StartProgram(arguments) >= 0;
    if (!started) {
        // errno comes from the spawn error that StartProgram copied into it, or from execv.
        std::fprintf(stderr, "cannot start %s: %s\n", arguments[0].c_str(), std::strerror(errno));
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_STARTED);
    return TRUE;
}

namespace platform {

// Without parameters even a program goes through OpenCommand. With parameters L" -x  file " it
// gives {program, "-x", "file"}. Splitting uses only spaces and tabs, with no quoting, so "\"a
// b\"" becomes two arguments. Only the program, not a parameter, is passed through AsArgument.
std::vector<std::string> ShellExecuteCommand(std::wstring_view file,
                                             std::optional<std::wstring_view> parameters,
                                             bool* ownProgram) {
    if (ownProgram) {
        *ownProgram = false;
    }
    const std::string target = WideToUtf8(file);
    if (!parameters || target.empty()) {
        return OpenCommand(target);
    }
    std::string program = target;
    const std::string ownFile = ProgramFilePath();
    // Both "name" and "name.exe" match when ProgramFilePath() gives "name".
    if (program == ownFile || program == ownFile + ".exe") {
        program = RunningExecutable();
        if (program.empty()) {
            return {};
        }
        if (ownProgram) {
            *ownProgram = true;
        }
    } else if (!IsExecutableFile(program)) {
        return OpenCommand(target);  // a document: its program takes no parameters from us
    }
    std::vector<std::string> arguments{AsArgument(program)};
    const std::string text = WideToUtf8(*parameters);
    size_t start = 0;
    // When no blank follows the last word, `end` is npos: substr takes the rest, and searching
    // from npos then ends the loop.
    while ((start = text.find_first_not_of(" \t", start)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", start);
        arguments.push_back(text.substr(start, end - start));
        start = end;
    }
    return arguments;
}

pid_t StartProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask means the child does not inherit any signals this thread has blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    // The lock spans reaping, spawning and recording, so g_children never gains or loses a pid
    // halfway.
    std::lock_guard<std::mutex> guard(g_mutex);
    // waitpid with WNOHANG returns 0 for a child still running, which is kept. It returns the pid
    // for a finished child, which is reaped and dropped, and -1 on error, which is also dropped.
    std::erase_if(g_children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    pid_t pid = -1;
    const bool searchPath = arguments[0].find('/') == std::string::npos;
    const int error = searchPath
                          ? posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error instead of setting errno, so it is copied for the caller.
    if (error != 0) {
        errno = error;
        return -1;
    }
    g_children.push_back(pid);
    return pid;
}

bool ReplaceProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        errno = EINVAL;
        return false;
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    // Flushing every stdio stream keeps buffered output that the exec would otherwise discard with
    // the old image.
    std::fflush(nullptr);
    ::execv(argv[0], argv.data());
    // execv does no PATH search, so argv[0] must be a path, as RunningExecutable gives.
    return false;
}

ScopedShellExecuteRecorder::ScopedShellExecuteRecorder() {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Only the first of nested recorders clears the earlier record.
    if (g_recorders++ == 0) {
        g_recorded.clear();
    }
}

ScopedShellExecuteRecorder::~ScopedShellExecuteRecorder() {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The record stays after the last recorder ends, until the next first one clears it.
    --g_recorders;
}

std::vector<std::vector<std::string>> ScopedShellExecuteRecorder::started() const {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The record is returned as a copy taken under the lock.
    return g_recorded;
}

}  // namespace platform
