#pragma once

// The exchange form of every record between the store, the service readers and the sync journal:
// column (or service field) name to text. Keys are ordered by plain byte comparison, and every
// SQL text built from a map lists its keys, and binds its values, in that order. Reading a key
// through operator[] adds it with an empty value, which the records rely on.

#include <map>
#include <string>

using ColumnMap = std::map<std::string, std::string>;
