#pragma once

// A fresh library file with the whole schema, opened through the one Database instance, in a
// temporary folder removed with it.

#include <string>

#include "store/database.h"
#include "tests/support/temp_folder.h"

namespace bench {

class FreshLibrary {
public:
    FreshLibrary() : opened_(Database::instance()->open(path_) == RC_OK) {}
    ~FreshLibrary() {
        Database::instance()->close();
        Database::destroy();
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    bool opened() const { return opened_; }
    const std::string& path() const { return path_; }

private:
    tqtest::TempFolder folder_;
    std::string path_ = folder_.file("TQ.db3");
    bool opened_;
};

}  // namespace bench
