#pragma once

// The two flat JSON forms that the product table keeps in text columns: an object of scalar
// values ({"url":"...","alt":"...","width":N}) and an array of quoted texts (["t1","t2"]). The
// writers escape only '"' and '\' (as \" and \\), so a text holding a quote, a backslash or
// "," reads back whole; every other character is stored as it is. The readers undo those two
// escapes in quoted values and leave any other backslash as it stands, so rows written before
// the escaping read as they always did unless they hold one of the two pairs. No white space
// is skipped; what cannot be found reads as "" or 0.

#include <string>
#include <string_view>
#include <vector>

// Appends the text as a quoted JSON string: '"', the text with '"' and '\' escaped, '"'.
void AppendJsonString(std::string& json, std::string_view text);

// The value of `key` in a flat object; a quoted value without its quotes and escapes ("" reads
// as ""), an unquoted value as it stands.
std::string JsonStringValue(std::string_view json, std::string_view key);
// The value of `key` read as a number with automatic base (0x hexadecimal, leading 0 octal).
int JsonIntValue(std::string_view json, std::string_view key);
// Appends the quoted texts of an array, in order, without their escapes; empty texts are
// skipped.
void SplitJsonArray(std::string_view json, std::vector<std::string>& items);
