#pragma once

// File paths as the engine's device partition reads them.

#include "engine/engine_string.h"

namespace emh {

// "file:///" + the path ("file://" when it begins with '/', "file:" for a UNC path), each
// byte outside 32..126 and '%' and '+' as %XX, a space as '+', '\' as '/'.
EngineString pathToFileUrl(const char* path);

}  // namespace emh
