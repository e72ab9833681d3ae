#pragma once

// EPUB containers built in memory for the tests and the benchmarks: a package of any manifest
// and spine (BuildEpub), or the common case of one spine item per chapter (BuildBook).

#include <string>
#include <utility>
#include <vector>

namespace enginetest {

// Entries of a container in order: the path inside it, then the content.
using Files = std::vector<std::pair<std::string, std::string>>;

// A zip of the given entries, in order ("mimetype" should come first; it is stored).
std::string BuildZip(const Files& entries);

// Every member has an initializer so that a brace list may give only the first few, or name
// the ones it needs.
struct ManifestItem {
    std::string id{};
    std::string href{};  // written as it is, relative to the package document
    std::string mediaType{};
    std::string fallback{};    // the id of another item; none when empty
    std::string properties{};  // e.g. "nav" or "cover-image"; none when empty
};

struct SpineItem {
    std::string idref{};
    bool linear = true;        // false writes linear="no"
    std::string properties{};  // e.g. "rendition:layout-pre-paginated"; none when empty
};

// The package document at OEBPS/content.opf and the files of the book.
struct Package {
    std::string version = "3.0";           // none when empty
    std::string uniqueIdentifier{};        // the id of an identifier in `metadata`; none when empty
    std::string metadata = "<metadata/>";  // the whole element, written as it is
    std::vector<ManifestItem> manifest{};
    std::string pageProgressionDirection{};  // "ltr" or "rtl"; none when empty
    std::vector<SpineItem> spine{};
    Files files{};  // after the package document, in order
};

// META-INF/container.xml naming OEBPS/content.opf.
std::string ContainerXml();

// The text of the package document.
std::string PackageDocument(const Package& package);

// The whole container: mimetype, META-INF/container.xml, OEBPS/content.opf, then the files.
std::string BuildEpub(const Package& package);

struct Chapter {
    std::string path;  // inside the container, e.g. "OEBPS/c1.xhtml"
    std::string body;  // the content of <body>
};

// A complete book with one spine item per chapter (hrefs relative to the package document),
// plus any extra entries.
std::string BuildBook(const std::vector<Chapter>& chapters, const Files& extra = {});

// An XHTML document with that body.
std::string Xhtml(const std::string& body);

// A paragraph of `words` numbered words ("w1 w2 ...").
std::string Words(int words, const std::string& prefix = "w");

}  // namespace enginetest
