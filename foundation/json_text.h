#pragma once

// The two flat JSON forms that the product table keeps in text columns, written by the program
// itself without escapes: an object of scalar values ({"url":"...","alt":"...","width":N}) and an
// array of quoted texts (["t1","t2"]). There is no escape handling and no white space is
// skipped; what cannot be found reads as "" or 0.

#include <string>
#include <string_view>
#include <vector>

// The value of `key` in a flat object; a quoted value without its quotes ("" reads as "").
std::string JsonStringValue(std::string_view json, std::string_view key);
// The value of `key` read as a number with automatic base (0x hexadecimal, leading 0 octal).
int JsonIntValue(std::string_view json, std::string_view key);
// Appends the quoted texts of an array, in order.
void SplitJsonArray(std::string_view json, std::vector<std::string>& items);
