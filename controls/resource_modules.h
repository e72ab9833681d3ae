#pragma once

// Loading the two resource modules at program start.

#include "platform/resources/resources.h"

// The language module for `language`: "TQQuillet.XXXX.mui" in the program folder; failing
// that, the module of the language MapToSupportedLanguage gives for it; then the English one
// (0409); then the program's own module, which holds only the program's title.
HINSTANCE LoadLanguageModule(LANGID language);
// The graphics module "TQQuilletGraphics.dll" in the program folder, or null.
HINSTANCE LoadGraphicsModule();
