#pragma once

// The first-run files that ship beside the executable: the first-run product list and the books
// it names (the built-in guide). A new data home gets copies in its Books folder before the
// session server starts, as the phone's installer left them there, so that the server's
// first-run import finds them and the library is not empty before any account exists.

#include <string>

namespace FirstRunFiles {

// The folder of book files under the program folder (the data home); one spelling everywhere.
inline constexpr const char* kBooksFolder = "Books";
inline constexpr const char* kListName = "firstrun.xml";
// The library database whose absence marks a new data home.
inline constexpr const char* kDatabaseName = "TQ.db3";

// Books/firstrun.xml under the data home.
std::string ListPath(const std::string& dataHome);

// When `dataHome` has no library database yet: copies the first-run list from `installFolder`
// into its Books folder, with every "<EAN>.epub" the list names that is present there (names are
// checked: a list cannot reach outside the two folders). True when the list was copied. A data
// home that has a database, or an install without a list, is left as it is.
bool InstallForNewDataHome(const std::string& installFolder, const std::string& dataHome);

}  // namespace FirstRunFiles
