/*
 * Works out and enters the user's data home, and joins path parts. DataHome takes the test
 * override, read under a mutex, or else TQ_HOME, XDG_DATA_HOME and HOME in that order. It then
 * makes the path absolute against the working directory and trims trailing slashes. EnterDataHome
 * creates that folder privately and changes into it, after which relative names resolve there.
 */
#include "platform/base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace platform {
namespace {

std::mutex g_homeMutex;
std::string g_homeOverride;

// Only trailing '/' of a and leading '/' of b are dropped: "a//" and "/b" give "a/b", and "/" with
// "x" gives "/x", the emptied root coming back with the added '/'.
template <typename S, typename V>
S Join(V a, V b) {
    if (a.empty()) {
        return S(b);
    }
    if (b.empty()) {
        return S(a);
    }
    S out(a);
    while (!out.empty() && out.back() == '/') {
        out.pop_back();
    }
    size_t skip = 0;
    while (skip < b.size() && b[skip] == '/') {
        ++skip;
    }
    out += '/';
    out.append(b.substr(skip));
    return out;
}

std::string HomeFromEnvironment() {
    // An empty variable counts as unset; without HOME the home falls under /tmp.
    if (const char* home = std::getenv("TQ_HOME"); home && *home) {
        return home;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return JoinPath(std::string_view(xdg), "tq-quillet");
    }
    const char* user = std::getenv("HOME");
    return JoinPath(std::string_view(user && *user ? user : "/tmp"), ".local/share/tq-quillet");
}

std::string Absolute(std::string path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
        return JoinPath(std::string_view(cwd), path);
    }
    return path;
}

}  // namespace

std::string JoinPath(std::string_view a, std::string_view b) {
    return Join<std::string>(a, b);
}

std::wstring JoinPath(std::wstring_view a, std::wstring_view b) {
    return Join<std::wstring>(a, b);
}

std::string DataHome() {
    std::string home;
    {
        // Only the copy is made under the lock; getenv and getcwd run outside it.
        std::lock_guard<std::mutex> guard(g_homeMutex);
        home = g_homeOverride;
    }
    if (home.empty()) {
        home = HomeFromEnvironment();
    }
    // A relative home is resolved against the working directory at each call, so after
    // EnterDataHome it resolves from the data home itself.
    home = Absolute(home);
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

void SetDataHome(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_homeMutex);
    g_homeOverride = path;
}

bool EnterDataHome() {
    const std::string home = DataHome();
    // The folder is made first because chdir fails on a missing one.
    return CreatePrivateFolder(home) && chdir(home.c_str()) == 0;
}

bool FitsPathLimit(std::string_view path) {
    return path.size() <= kMaxPathBytes;
}

bool FitsPathLimit(std::wstring_view path) {
    return FitsPathLimit(WideToUtf8(path));
}

std::string ProgramFilePath() {
    return JoinPath(DataHome(), "TQQuillet");
}

std::string ExecutableFolder() {
    char buffer[4096];
    // readlink does not terminate its output, so n gives the length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.find("..") != std::string_view::npos ||
        name == ".") {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
