#pragma once

// Binary registry values in one call (the stored login is their user). The results are the
// registry's error codes; `*size` is in and out as for RegQueryValueEx.

#include "platform/registry/registry.h"

LONG RegGetBinary(HKEY root, const wchar_t* subKey, const wchar_t* valueName, BYTE* data,
                  DWORD* size);
// Creates the key when it is missing; writes the value as REG_BINARY.
LONG RegSetBinary(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const BYTE* data,
                  DWORD size);
