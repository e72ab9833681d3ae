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

// A data home of a test on the stand-in: made the working directory, its services pointed at
// the stand-in, the loopback counted as a connection. Going, it leaves the stand-in's faults
// cleared and returns to the earlier directory and data home.
class StandinDataHome {
public:
    explicit StandinDataHome(const std::string& home);
    ~StandinDataHome();
    StandinDataHome(const StandinDataHome&) = delete;
    StandinDataHome& operator=(const StandinDataHome&) = delete;

    // False when the stand-in did not start or the data home could not be entered.
    bool ok() const { return ok_; }

private:
    std::string previousDirectory_;
    bool ok_ = false;
};

// A small zip file (one stored entry), enough to pass as a book file.
std::string TinyZip(const std::string& name, const std::string& contents);

}  // namespace tqtest
