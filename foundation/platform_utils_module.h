#pragma once

// Paths beside the program file, which are paths in the data home, and the program's version.

#include <string>

#include "platform/base/win_types.h"

// Writes the program's folder, '/' and `name` into `buffer` (`size` characters with the
// terminator). A '\' in `name` separates folders as '/' does. False, when the path does not
// fit or there is no name.
bool GetModuleRelativePath(wchar_t* buffer, DWORD size, const wchar_t* name);

// The product version of the program's version block as "1.0.0.27"; empty when the block
// cannot be read.
std::wstring GetProductVersionString();
