#include "controls/resource_modules.h"

#include "foundation/platform_utils_language.h"
#include "foundation/platform_utils_module.h"

namespace {

HINSTANCE LoadModuleFile(const std::wstring& name) {
    wchar_t path[260];
    if (!GetModuleRelativePath(path, 260, name.c_str())) {
        return nullptr;
    }
    return LoadLibraryEx(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

}  // namespace

HINSTANCE LoadLanguageModule(LANGID language) {
    for (LANGID candidate : {language, MapToSupportedLanguage(language), LANGID{0x0409}}) {
        if (HINSTANCE module = LoadModuleFile(platform::LanguageModuleName(candidate))) {
            return module;
        }
    }
    return GetProgramModule();
}

HINSTANCE LoadGraphicsModule() {
    return LoadModuleFile(platform::kGraphicsModuleName);
}
