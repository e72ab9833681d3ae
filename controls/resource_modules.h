#pragma once

// Loading the two resource modules at program start. A module is taken only when it holds
// every id the screens use, in a usable form; one that is missing, damaged or incomplete counts
// as not loaded, and the program runs on the fallbacks (texts from the next language, pictures
// not drawn) with the reason for the user.

#include <string>
#include <vector>

#include "platform/resources/resources.h"

// The ids a language module must hold: the strings and the soft-key menu bars the screens use.
const std::vector<UINT>& LanguageModuleStringIds();
const std::vector<UINT>& LanguageModuleMenuBarIds();
// The pictures a graphics module must hold.
const std::vector<UINT>& GraphicsModuleImageIds();

// The language module for `language`: "TQQuillet.XXXX.mui" in the program folder; failing
// that, the module of the language MapToSupportedLanguage gives for it; then the English one
// (0409); then the program's own module, which holds only the program's title. `problem`
// (when given) receives why a module file that exists was passed over, and why none was taken
// when the program's own module is the answer; "" when all is well (a language without a
// module of its own is not a problem).
HINSTANCE LoadLanguageModule(LANGID language, std::string* problem = nullptr);
// The graphics module "TQQuilletGraphics.dll" in the program folder, or null with `problem`
// (when given) saying why.
HINSTANCE LoadGraphicsModule(std::string* problem = nullptr);
