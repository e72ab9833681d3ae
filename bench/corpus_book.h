#pragma once

// The book a benchmark of the whole program reads.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Moby-Dick from the shared corpus ($TQ_CORPUS_DIR, else ../shared/corpus).
inline std::string CorpusBook() {
    const char* corpus = std::getenv("TQ_CORPUS_DIR");
    return std::string(corpus ? corpus : "../shared/corpus") + "/epub/moby-dick.epub";
}

// The book's absolute path: the program works in its data home, where a relative path would
// no longer lead to it. Empty, and says so, when there is no such file.
inline std::string AbsoluteBook(const std::string& book) {
    if (!std::filesystem::exists(book)) {
        std::printf("no book at %s\n", book.c_str());
        return "";
    }
    return std::filesystem::absolute(book).string();
}

}  // namespace bench
