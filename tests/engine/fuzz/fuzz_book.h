#pragma once

// What the engine's fuzz targets share: a private data home and layout cache for the process,
// and books made in memory around fuzzed parts.

#include <string>

namespace enginefuzz {

// Once per process: a temporary data home, the layout cache there and nothing kept in it, and
// the engine started.
void PrepareProcess();

// A book of one content document (OEBPS/c1.xhtml, as given) with a style sheet beside it
// (OEBPS/style.css) and a tiny picture (OEBPS/pic.png).
std::string BookAround(const std::string& xhtml, const std::string& css);

// A book whose container.xml and package document (OEBPS/content.opf) are as given, with two
// small content documents and a picture beside them.
std::string BookWithPackage(const std::string& container, const std::string& opf);

}  // namespace enginefuzz
