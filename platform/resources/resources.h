#pragma once

// Resource modules: data files with strings, menu bars and PNG images by id, loaded as the
// phone loads a language or graphics DLL "as a data file". Handles fail quietly when null or
// freed. Data handed out (LoadResource/LockResource) lives until the module is freed: callers
// copy or decode it at once.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/resources/menu_bar.h"

struct HINSTANCE__;
struct HRSRC__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// An integer resource name or type, as MAKEINTRESOURCE makes it.
inline const wchar_t* MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline bool IS_INTRESOURCE(const wchar_t* name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Opens a module file as data. A path naming a file that does not exist or cannot be used is
// looked for again, by its file name, beside the executable (read-only files installed with the
// program). Null when the file is missing, unreadable or not a well-formed module; then
// platform::LastModuleLoadError says why. `file` and `flags` as in Win32; only
// LOAD_LIBRARY_AS_DATAFILE is supported.
HINSTANCE LoadLibraryEx(const wchar_t* path, void* file, DWORD flags);
BOOL FreeLibrary(HINSTANCE module);

// The program's own module (what a null module means): it holds string 101, "TQ Quillet".
HINSTANCE GetProgramModule();

// Copies string `id` into `buffer` (`size` characters with the terminator), cut to size - 1.
// Returns the characters copied; a missing id gives "" and 0. A null module is the program's.
int LoadString(HINSTANCE module, UINT id, wchar_t* buffer, int size);

// Finds a resource by integer id and type name ("PNG", "MENUBAR", ...).
HRSRC FindResource(HINSTANCE module, const wchar_t* name, const wchar_t* type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);

namespace platform {

// Why the last LoadLibraryEx on this thread gave null, naming each file tried ("" after a
// success).
std::string LastModuleLoadError();
// Missing: no file was there to load; Unusable: a file was there but could not be read or is
// damaged.
enum class ModuleLoadFailure { None, Missing, Unusable };
ModuleLoadFailure LastModuleLoadFailure();

// The ids among `ids` of resource `type` ("STRING", "MENUBAR", "PNG") that the module lacks or
// holds in a form that cannot be used: an empty string, a menu bar that does not parse, a
// picture that is no PNG. A module that is not loaded lacks them all.
std::vector<UINT> MissingResources(HINSTANCE module, std::string_view type,
                                   const std::vector<UINT>& ids);

// The menu bar `id` of the module (null: the program's). False when it is missing or bad.
bool LoadMenuBar(HINSTANCE module, UINT id, MenuBarResource* bar);

// The file name of the language module for a language: "TQQuillet.0409.mui".
std::wstring LanguageModuleName(LANGID language);
inline constexpr const wchar_t* kGraphicsModuleName = L"TQQuilletGraphics.dll";
// The graphics module carries each picture twice: type "PNG" drawn for the 192-dpi screen and
// this type, at half the size, for the 96-dpi screen. Pictures are asked for as "PNG"; the
// image loader takes this one instead on a low-density screen when the module has it.
inline constexpr const wchar_t* kLowDensityPngType = L"PNG96";

// Whether a text that is used as a printf format takes exactly the arguments its use passes.
// `kinds` lists them in order: 's' a wide text, 'S' a narrow text, 'd' an integer (d i u x X o
// c with h or l), 'f' a double (f e g E G a). "%%" is a literal percent sign; width and
// precision digits and flags are allowed, '*' and %n never are.
bool FormatMatches(std::wstring_view text, std::string_view kinds);

}  // namespace platform
