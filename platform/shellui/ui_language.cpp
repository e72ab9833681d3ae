/*
 * Maps POSIX locale names to Windows language ids through a fixed table. GetUserDefaultUILanguage
 * takes the first non-empty value among LC_ALL, LC_MESSAGES and LANG and passes it to
 * LanguageIdOfLocale, which drops the charset and modifier, tries the whole "ll_CC" name, then the
 * bare language, and otherwise answers 0x0409.
 */
#include "platform/shellui/ui_language.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Locale {
    const char* name;  // "ll" or "ll_CC"
    LANGID id;
};

// Regional variants first; a bare language names its primary variant.
constexpr Locale kLocales[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en", 0x0409},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de", 0x0407},    {"fr_FR", 0x040C},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr", 0x040C},    {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"it", 0x0410},    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es", 0x0C0A},
    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh", 0x0804},
    {"ja", 0x0411},    {"ko", 0x0412},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"nl", 0x0413},
    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"pt", 0x0816},    {"sv", 0x041D},    {"da", 0x0406},
    {"nb", 0x0414},    {"fi", 0x040B},    {"pl", 0x0415},    {"ru", 0x0419},    {"cs", 0x0405},
};

}  // namespace

LANGID GetUserDefaultUILanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but the first non-empty one decides even when
        // unknown: LC_ALL="C" gives 0x0409 without looking at LANG.
        if (value && *value) {
            return platform::LanguageIdOfLocale(value);
        }
    }
    return 0x0409;
}

namespace platform {

LANGID LanguageIdOfLocale(const char* locale) {
    if (!locale) {
        return 0x0409;
    }
    // "ll_CC.charset@modifier": the language and the region decide.
    std::string name(locale);
    // For "de_AT.UTF-8@euro", find_first_of gives 5, so name is "de_AT" and language "de"; without
    // '.' or '@', npos keeps the whole string, and without '_' language is the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    const std::string language = name.substr(0, underscore);
    for (const Locale& entry : kLocales) {
        if (name == entry.name) {
            return entry.id;
        }
    }
    // A region the table lacks falls back to its language: "de_LU" matches "de" and gives 0x0407.
    for (const Locale& entry : kLocales) {
        if (language == entry.name) {
            return entry.id;
        }
    }
    return 0x0409;
}

}  // namespace platform
