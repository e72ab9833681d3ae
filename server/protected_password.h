#pragma once

// The account password as the device row keeps it: sealed under the user's key (platform/crypt)
// and written as base64 text, so the library database never holds it in clear.

#include <string>

// "" for an empty password; false when it could not be sealed (`text` cleared).
bool ProtectPassword(const std::string& password, std::string& text);
// The reverse; an empty text is the empty password. False (`password` cleared) when the text
// is damaged or the key that sealed it is gone.
bool UnprotectPassword(const std::string& text, std::string& password);
