#pragma once

// The local service stand-in shared by the session tests of one test program, with a library
// of books that the tests fill, and the settings that point the program's services at it.

#include <string>

#include "tests/support/temp_folder.h"
#include "tools/standin/standin_process.h"

namespace tqtest {

// Started at first use with the library folder below; lives until the program ends.
standin::StandinProcess& SharedStandin();

// Adds (or replaces) a book the delivery service hands out for `deliveryId`, under the file
// name "<ean>.epub" offered in its Content-Disposition.
void AddLibraryBook(const std::string& deliveryId, const std::string& ean,
                    const std::string& contents);

// The same for a book file read in place (an absolute path, such as a corpus book).
void AddLibraryBookFile(const std::string& deliveryId, const std::string& ean,
                        const std::string& path);

// Writes the three service addresses into the (test) registry, trusts the stand-in's
// certificate authority and empties the cookie jar.
void PointServicesAtStandin();

// A small zip file (one stored entry), enough to pass as a book file.
std::string TinyZip(const std::string& name, const std::string& contents);

}  // namespace tqtest
