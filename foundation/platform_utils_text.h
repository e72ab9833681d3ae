#pragma once

// Helpers for texts shown in windows.

#include <string>
#include <string_view>

// Replaces every occurrence of `find`, scanning on after each inserted replacement (so a
// replacement is never searched again). An empty `find` changes nothing.
void ReplaceAll(std::wstring& text, std::wstring_view find, std::wstring_view replacement);

// Narrow (UTF-8) text as wide text with every '&' doubled, so that window texts show it
// instead of taking it for a mnemonic. A null text gives "".
std::wstring AnsiToWideEscaped(std::string_view text);
std::wstring AnsiToWideEscaped(const char* text);

// Plain text of an HTML fragment: tags vanish (an unclosed '<' drops the rest), "&amp;"
// becomes '&', every other entity ("&quot;", "&#8217;", "&#x2019;") one blank; an '&' that
// does not begin an entity stays, with the text after it.
std::wstring StripHtml(std::wstring_view html);
