#pragma once

// The user-interface language, from the locale the desktop session runs in.

#include "platform/base/win_types.h"

// The language id of the first locale that is set among LC_ALL, LC_MESSAGES and LANG
// ("de_AT.UTF-8" gives 0x0C07, "fr" 0x040C); English (0x0409) for "C", "POSIX", none, or a
// language this table does not know.
LANGID GetUserDefaultUILanguage();

namespace platform {

// The language id of one locale name, as above.
LANGID LanguageIdOfLocale(const char* locale);

}  // namespace platform
