#pragma once

// Paths beside the program file, which are paths in the data home, and the program's version.

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

// The program's folder, '/' and `name` (UTF-8; a '\' in `name` separates folders as '/'
// does), as long as the system allows: "" when the path would be longer than
// platform::kMaxPathBytes or there is no name.
std::string ModuleRelativePath(std::string_view name);

// "<program folder>/Books": the book files, the first-run list, the user style sheet and the
// covers of sideloaded books. Every user of the folder takes its path from here. "" when the
// data home is too long for it.
std::string BooksFolderPath();

// ModuleRelativePath into `buffer` (`size` characters with the terminator). False, when the
// path does not fit or there is no name.
bool GetModuleRelativePath(wchar_t* buffer, DWORD size, const wchar_t* name);

// The product version of the program's version block as "1.0.0.27"; empty when the block
// cannot be read.
std::wstring GetProductVersionString();
