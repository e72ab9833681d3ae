#pragma once

// Paths use '/'. The program folder of the design is the user's data home ($TQ_HOME, else
// $XDG_DATA_HOME/tq-quillet, else ~/.local/share/tq-quillet): the program makes it its working
// directory at start, so relative names land there. Read-only files installed with the program
// (resource modules) live in the folder of the real executable.

#include <string>
#include <string_view>

namespace platform {

// The longest path the system takes (PATH_MAX less its terminator), in UTF-8 bytes. Paths the
// program makes may be as long as this; a longer one cannot be used and is reported as such.
inline constexpr size_t kMaxPathBytes = 4095;
bool FitsPathLimit(std::string_view path);
bool FitsPathLimit(std::wstring_view path);

// Joins two parts with exactly one '/' between them; an empty part gives the other.
std::string JoinPath(std::string_view a, std::string_view b);
std::wstring JoinPath(std::wstring_view a, std::wstring_view b);

// The data home, absolute, without a trailing '/'.
std::string DataHome();
// Overrides the data home for this process (tests; "" returns to the environment's choice).
void SetDataHome(const std::string& path);
// Creates the data home when missing (mode 0700: a person's reading and notes) and makes it the
// working directory.
bool EnterDataHome();

// The program file as the program's own code sees it: a name in the data home, so that paths
// "beside the program file" are paths in the data home.
std::string ProgramFilePath();

// The folder of the running executable (for read-only files installed beside it).
std::string ExecutableFolder();

// True for a plain file name safe to use as a path component: not empty, at most 255 bytes,
// only ASCII letters, digits, '.', '_' and '-', and no "..". Every name built from outside
// data (an EAN, a name from a URL or a header) is checked with this before use.
bool IsSafeFileName(std::string_view name);

}  // namespace platform
