#pragma once

// The editable source of a string table (UTF-8): one string a line, "<id> <text>", the id and
// the text separated by blanks or a tab. In the text, \n is a line feed, \t a tab, \\ a
// backslash and \s a blank (for texts that begin or end with one). Lines starting with '#'
// and empty lines are ignored.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform {

// Id to UTF-8 text. False with `error` (naming the line) on a bad line or a duplicate id.
bool ParseStringTable(std::string_view source, std::map<std::uint32_t, std::string>* strings,
                      std::string* error);

}  // namespace platform
