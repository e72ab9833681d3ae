#pragma once

#include "platform/base/win_types.h"

// The user-interface language the program has texts for: German 0x0407, French 0x040C,
// Italian 0x0410, Chinese 0x0804, Spanish 0x0C0A for their regional variants, else English
// 0x0409.
LANGID MapToSupportedLanguage(LANGID language);
