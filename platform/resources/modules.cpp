// Loaded resource modules and the lookups on them.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"

namespace platform {
namespace {

// Files over 64 MiB are refused before parsing.
constexpr std::size_t kMaxModuleBytes = 64u << 20;
// A module handle is its table id shifted left by this many bits. Resource handles carry entry
// index + 1 in the low bits, so a module handle keeps them zero: id 3 gives 0x300000, and its
// entry at index 4 gives 0x300005.
constexpr unsigned kIndexBits = 20;

// Owns the file bytes that the entry views point into, so both live and die together.
struct Module {
    std::string bytes;
    std::vector<ModuleEntryView> entries;
};

struct ModuleTable {
    std::mutex mutex;
    // Keyed by id. The shared_ptr lets a lookup keep using a module after FreeLibrary erases it.
    std::map<std::uintptr_t, std::shared_ptr<const Module>> modules;
    // Ids start at 1, so no module handle is null.
    std::uintptr_t next = 1;
};

ModuleTable& Table() {
    // Allocated once and never destroyed.
    static ModuleTable* table = new ModuleTable();
    return *table;
}

HINSTANCE AddModule(std::shared_ptr<const Module> module) {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::uintptr_t id = table.next++;
    table.modules.emplace(id, std::move(module));
    return reinterpret_cast<HINSTANCE>(id << kIndexBits);
}

std::shared_ptr<const Module> FindModule(HINSTANCE handle) {
    if (!handle) {
        // A null handle means the program module.
        handle = GetProgramModule();
    }
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Any low bit set means the value is not a module handle.
    if (value & ((1u << kIndexBits) - 1)) {
        return nullptr;
    }
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.modules.find(value >> kIndexBits);
    return it == table.modules.end() ? nullptr : it->second;
}

// Null, with the parser's words in `error`, when the bytes are not a well-formed module.
std::shared_ptr<const Module> MakeModule(std::string bytes, std::string* error) {
    // The bytes move into the Module before parsing, so the views ParseModule makes point at the
    // stored copy.
    auto module = std::make_shared<Module>();
    module->bytes = std::move(bytes);
    if (!ParseModule(module->bytes, &module->entries, error)) {
        return nullptr;
    }
    return module;
}

// The entry of (type, id), or -1.
int FindEntry(const Module& module, std::string_view type, UINT id) {
    // Linear scan; the parser has already refused duplicate pairs, so the first match is the only
    // one.
    for (std::size_t i = 0; i < module.entries.size(); ++i) {
        if (module.entries[i].id == id && module.entries[i].type == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Why the last LoadLibraryEx of this thread gave null.
thread_local std::string t_lastLoadError;
// Set on every LoadLibraryEx call of this thread and read back by LastModuleLoadFailure.
thread_local ModuleLoadFailure t_lastLoadFailure = ModuleLoadFailure::None;

// The module in the file at `path`, or null with `why` saying what is wrong with the file.
std::shared_ptr<const Module> OpenModuleFile(const std::string& path, std::string* why) {
    // Checked apart from reading, so a missing file and an unreadable one get different reasons.
    if (!FileExists(path)) {
        *why = "there is no such file";
        return nullptr;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        *why = "the file cannot be read";
        return nullptr;
    }
    if (bytes.size() > kMaxModuleBytes) {
        *why = "the file is too large to be a module";
        return nullptr;
    }
    std::string error;
    auto module = MakeModule(std::move(bytes), &error);
    if (!module) {
        *why = "the file is damaged (" + error + ")";
    }
    return module;
}

// The part after the last '/', or the whole path.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring LanguageModuleName(LANGID language) {
    // %.4X pads the language id to four upper-case hex digits: 0x409 gives "TQQuillet.0409.mui".
    return FormatWide(L"TQQuillet.%.4X.mui", static_cast<unsigned>(language));
}

bool LoadMenuBar(HINSTANCE handle, UINT id, MenuBarResource* bar) {
    auto module = FindModule(handle);
    if (!module || !bar) {
        return false;
    }
    const int index = FindEntry(*module, "MENUBAR", id);
    if (index < 0) {
        return false;
    }
    std::vector<MenuBarResource> bars;
    std::string error;
    // The entry must parse and hold exactly one bar, whose id is the one asked for.
    if (!ParseMenuBars(module->entries[static_cast<std::size_t>(index)].data, &bars, &error) ||
        bars.size() != 1 || bars[0].id != id) {
        return false;
    }
    *bar = std::move(bars[0]);
    return true;
}

std::string LastModuleLoadError() {
    return t_lastLoadError;
}

ModuleLoadFailure LastModuleLoadFailure() {
    return t_lastLoadFailure;
}

std::vector<UINT> MissingResources(HINSTANCE handle, std::string_view type,
                                   const std::vector<UINT>& ids) {
    static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
    std::vector<UINT> missing;
    auto module = FindModule(handle);
    for (UINT id : ids) {
        bool usable = false;
        if (module) {
            const int index = FindEntry(*module, type, id);
            const std::string_view data =
                index < 0 ? std::string_view()
                          : module->entries[static_cast<std::size_t>(index)].data;
            // A MENUBAR id counts only if it loads, a PNG only if its data begins with the PNG
            // signature, and any other type only if its data is non-empty. With no module every id
            // is missing.
            if (type == "MENUBAR") {
                MenuBarResource bar;
                usable = index >= 0 && LoadMenuBar(handle, id, &bar);
            } else if (type == "PNG") {
                usable = data.substr(0, kPngSignature.size()) == kPngSignature;
            } else {
                usable = !data.empty();
            }
        }
        if (!usable) {
            missing.push_back(id);
        }
    }
    return missing;
}

}  // namespace platform

using namespace platform;

HINSTANCE GetProgramModule() {
    static HINSTANCE program = [] {
        // Built on first use, with one string entry, id 101.
        std::vector<ModuleEntry> entries = {{"STRING", 101, "TQ Quillet"}};
        std::string bytes, error;
        SerializeModule(entries, &bytes, &error);
        return AddModule(MakeModule(std::move(bytes), &error));
    }();
    return program;
}

HINSTANCE LoadLibraryEx(const wchar_t* path, void* file, DWORD flags) {
    // Only data-file loads by path are supported; any other call fails as Missing.
    if (!path || !*path || file || !(flags & LOAD_LIBRARY_AS_DATAFILE)) {
        t_lastLoadError = "no module file was named";
        t_lastLoadFailure = ModuleLoadFailure::Missing;
        return nullptr;
    }
    const std::string name = WideToUtf8(path);
    // Tries the path as given, then a file of the same base name in the executable's folder.
    std::vector<std::string> candidates = {name};
    const std::string installed = JoinPath(ExecutableFolder(), BaseName(name));
    if (installed != name) {
        candidates.push_back(installed);
    }
    std::string reasons;
    // Stays Missing unless some candidate exists but cannot be used, which makes it Unusable.
    t_lastLoadFailure = ModuleLoadFailure::Missing;
    for (const std::string& candidate : candidates) {
        std::string why;
        if (auto module = OpenModuleFile(candidate, &why)) {
            t_lastLoadError.clear();
            t_lastLoadFailure = ModuleLoadFailure::None;
            return AddModule(std::move(module));
        }
        if (FileExists(candidate)) {
            t_lastLoadFailure = ModuleLoadFailure::Unusable;
        }
        // Each candidate's reason is kept, joined by "; ", so the message names every file tried.
        reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + why;
    }
    t_lastLoadError = reasons;
    return nullptr;
}

BOOL FreeLibrary(HINSTANCE handle) {
    // The program module is never removed from the table. Freeing it succeeds, and null fails,
    // without touching the table.
    if (!handle || handle == GetProgramModule()) {
        return handle ? TRUE : FALSE;
    }
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.modules.erase(value >> kIndexBits) > 0 && !(value & ((1u << kIndexBits) - 1))
               ? TRUE
               : FALSE;
}

int LoadString(HINSTANCE handle, UINT id, wchar_t* buffer, int size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    // The buffer holds an empty string on every failure past this point.
    buffer[0] = L'\0';
    auto module = FindModule(handle);
    if (!module) {
        return 0;
    }
    const int index = FindEntry(*module, "STRING", id);
    if (index < 0) {
        return 0;
    }
    const std::wstring text = Utf8ToWide(module->entries[static_cast<std::size_t>(index)].data);
    // Copies at most size - 1 characters and always terminates: size 5 with "TQ Quillet" gives "TQ
    // Q" and returns 4.
    const int count = static_cast<int>(std::min<std::size_t>(text.size(), size - 1));
    std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(count));
    buffer[count] = L'\0';
    return count;
}

HRSRC FindResource(HINSTANCE handle, const wchar_t* name, const wchar_t* type) {
    // Only a numeric name with a text type is looked up.
    if (!name || !type || !IS_INTRESOURCE(name) || IS_INTRESOURCE(type)) {
        return nullptr;
    }
    if (!handle) {
        handle = GetProgramModule();
    }
    auto module = FindModule(handle);
    if (!module) {
        return nullptr;
    }
    const int index = FindEntry(*module, WideToUtf8(type),
                                static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
    if (index < 0) {
        return nullptr;
    }
    // The module handle with entry index + 1 in its low bits, so a zero low part never names an
    // entry.
    return reinterpret_cast<HRSRC>(reinterpret_cast<std::uintptr_t>(handle) |
                                   static_cast<std::uintptr_t>(index + 1));
}

namespace {
// The entry a resource handle names, when it belongs to `handle`'s module.
const ModuleEntryView* EntryOf(const std::shared_ptr<const Module>& module, HINSTANCE handle,
                               HRSRC resource) {
    const auto value = reinterpret_cast<std::uintptr_t>(resource);
    const auto moduleValue = reinterpret_cast<std::uintptr_t>(handle ? handle : GetProgramModule());
    // The high bits must equal this module's handle, so a resource handle from another module is
    // refused.
    if (!module || (value & ~static_cast<std::uintptr_t>((1u << kIndexBits) - 1)) != moduleValue) {
        return nullptr;
    }
    const std::size_t index = (value & ((1u << kIndexBits) - 1));
    // The index is 1-based; 0 and values past the table are rejected.
    if (index == 0 || index > module->entries.size()) {
        return nullptr;
    }
    return &module->entries[index - 1];
}
}  // namespace

HGLOBAL LoadResource(HINSTANCE handle, HRSRC resource) {
    auto module = FindModule(handle);
    const ModuleEntryView* entry = EntryOf(module, handle, resource);
    // Points into the module's bytes, so it is usable only while the module stays loaded.
    return entry ? const_cast<char*>(entry->data.data()) : nullptr;
}

const void* LockResource(HGLOBAL data) {
    // The handle from LoadResource already is the data pointer.
    return data;
}

DWORD SizeofResource(HINSTANCE handle, HRSRC resource) {
    auto module = FindModule(handle);
    const ModuleEntryView* entry = EntryOf(module, handle, resource);
    return entry ? static_cast<DWORD>(entry->data.size()) : 0;
}
