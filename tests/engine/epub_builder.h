#pragma once

// Tiny EPUB containers built in memory for the engine's tests.

#include <string>
#include <utility>
#include <vector>

namespace enginetest {

// A zip of the given entries, in order ("mimetype" should come first).
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries);

struct Chapter {
    std::string path;  // inside the container, e.g. "OEBPS/c1.xhtml"
    std::string body;  // the content of <body>
};

// A complete book with the package document at OEBPS/content.opf (hrefs relative to it) and
// one spine item per chapter, plus any extra entries.
std::string BuildBook(const std::vector<Chapter>& chapters,
                      const std::vector<std::pair<std::string, std::string>>& extra = {});

// An XHTML document with that body.
std::string Xhtml(const std::string& body);

// A paragraph of `words` numbered words ("w1 w2 ...").
std::string Words(int words, const std::string& prefix = "w");

}  // namespace enginetest
