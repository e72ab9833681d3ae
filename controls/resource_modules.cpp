/*
 * Opens the language and graphics modules as data files from the program folder, and keeps one
 * only when every required id of each resource type is in it. LoadCheckedModule runs the path,
 * load, check and free steps for one file. It gathers the reasons in two strings: problems for
 * files that exist but fail, and missing for absent ones. LoadLanguageModule tries three languages
 * in turn and then falls back to the program's own module. LoadGraphicsModule tries its single
 * file. The id lists are built once, in function-local statics.
 */
#include "controls/resource_modules.h"

#include "foundation/platform_utils_language.h"
#include "foundation/platform_utils_module.h"
#include "platform/base/text.h"

namespace {

// Expands inclusive ranges in order, so {2013, 2061} adds 49 ids and a range whose first id is
// above its last adds none.
std::vector<UINT> Ids(std::initializer_list<std::pair<UINT, UINT>> ranges) {
    std::vector<UINT> ids;
    for (const auto& [first, last] : ranges) {
        for (UINT id = first; id <= last; ++id) {
            ids.push_back(id);
        }
    }
    return ids;
}

// "strings 2019, 2020, 2021 and 4 more"
std::string DescribeMissing(const char* kind, const std::vector<UINT>& ids) {
    constexpr std::size_t kNamed = 3;
    std::string text = kind;
    // Only the first three ids are named, and with three or fewer the " and N more" part is left
    // out.
    for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(ids[i]);
    }
    if (ids.size() > kNamed) {
        text += " and " + std::to_string(ids.size() - kNamed) + " more";
    }
    return text;
}

// What a loaded module lacks of the ids it must hold; "" when nothing.
std::string Lacks(HINSTANCE module, const char* type, const char* kind,
                  const std::vector<UINT>& ids) {
    const std::vector<UINT> missing = platform::MissingResources(module, type, ids);
    return missing.empty() ? "" : DescribeMissing(kind, missing);
}

// The module file `name` of the program folder when it holds what `check` asks for. A file that
// is there but cannot be used adds its reason to `problems`; a missing file adds `missing`.
template <typename Check>
HINSTANCE LoadCheckedModule(const std::wstring& name, Check check, std::string& problems,
                            std::string& missing) {
    const std::string file = platform::WideToUtf8(name);
    wchar_t path[260];
    // The path buffer holds 260 characters, and a name that does not fit is reported as a problem.
    if (!GetModuleRelativePath(path, 260, name.c_str())) {
        problems += (problems.empty() ? "" : "\n") + file + ": its path is too long";
        return nullptr;
    }
    // Maps the file for resource access only, so none of its code runs.
    HINSTANCE module = LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        // Absent everywhere it was looked for: nothing is wrong with a file.
        if (platform::LastModuleLoadFailure() == platform::ModuleLoadFailure::Missing) {
            // Assigned, not appended, so only the last absent file is named.
            missing = file + " is not installed";
        } else {
            problems += (problems.empty() ? "" : "\n") + platform::LastModuleLoadError();
        }
        return nullptr;
    }
    const std::string lacks = check(module);
    if (!lacks.empty()) {
        // A module that lacks ids is freed before it is rejected, so no rejected module stays
        // mapped.
        FreeLibrary(module);
        problems += (problems.empty() ? "" : "\n") + file + " lacks " + lacks;
        return nullptr;
    }
    return module;
}

}  // namespace

const std::vector<UINT>& LanguageModuleStringIds() {
    static const std::vector<UINT> ids = Ids({{2000, 2000},
                                              {2002, 2011},
                                              {2013, 2061},
                                              {2064, 2081},
                                              {2083, 2086},
                                              {2088, 2088},
                                              {2098, 2113},
                                              {2115, 2118},
                                              {2121, 2123},
                                              {2137, 2137}});
    return ids;
}

const std::vector<UINT>& LanguageModuleMenuBarIds() {
    static const std::vector<UINT> ids = {4001, 4002, 4003, 4004, 4006, 4007, 4009, 4012};
    return ids;
}

const std::vector<UINT>& GraphicsModuleImageIds() {
    static const std::vector<UINT> ids =
        Ids({{3001, 3008}, {3010, 3016}, {3018, 3020}, {3022, 3029}, {3031, 3040}});
    return ids;
}

HINSTANCE LoadLanguageModule(LANGID language, std::string* problem) {
    // Joins both shortfalls, for example "strings 2019 and menu bars 4006".
    auto complete = [](HINSTANCE module) {
        std::string lacks = Lacks(module, "STRING", "strings", LanguageModuleStringIds());
        const std::string bars = Lacks(module, "MENUBAR", "menu bars", LanguageModuleMenuBarIds());
        if (!bars.empty()) {
            lacks += (lacks.empty() ? "" : " and ") + bars;
        }
        return lacks;
    };
    std::string problems;
    std::string missing;
    // Candidates run in this order. Problems gather across them, and the same file can be tried
    // twice when the mapping returns the same language.
    for (LANGID candidate : {language, MapToSupportedLanguage(language), LANGID{0x0409}}) {
        if (HINSTANCE module = LoadCheckedModule(platform::LanguageModuleName(candidate), complete,
                                                 problems, missing)) {
            // A success can still carry the reasons why earlier candidates that exist were passed
            // over.
            if (problem != nullptr) {
                *problem = problems;
            }
            return module;
        }
    }
    if (problem != nullptr) {
        *problem = problems.empty() ? missing : problems;
    }
    return GetProgramModule();
}

HINSTANCE LoadGraphicsModule(std::string* problem) {
    std::string problems;
    std::string missing;
    HINSTANCE module = LoadCheckedModule(
        platform::kGraphicsModuleName,
        [](HINSTANCE loaded) { return Lacks(loaded, "PNG", "pictures", GraphicsModuleImageIds()); },
        problems, missing);
    if (problem != nullptr) {
        *problem = module != nullptr ? "" : (problems.empty() ? missing : problems);
    }
    return module;
}
