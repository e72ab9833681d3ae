/*
 * Gives each TempFolder a unique folder made by mkdtemp under TMPDIR, or /tmp when that is unset
 * or empty, and removes it with its contents on destruction. CorpusDir reads TQ_CORPUS_DIR.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tqtest {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tq-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the path.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string CorpusDir() {
    const char* dir = std::getenv("TQ_CORPUS_DIR");
    // An unset variable or one naming no directory both give "".
    if (!dir || !std::filesystem::is_directory(dir)) {
        return "";
    }
    return dir;
}

}  // namespace tqtest
