#include "tests/engine/fuzz/fuzz_book.h"

#include <stdlib.h>

#include <cstdlib>
#include <mutex>

#include "engine/layout_cache.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace enginefuzz {
namespace {

std::string TinyPng() {
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0", 21);
    return png + std::string(4, '\0');
}

const char kContainer[] =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

}  // namespace

void PrepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        char folder[] = "/tmp/tq-engine-fuzz-XXXXXX";
        if (!mkdtemp(folder)) {
            abort();
        }
        setenv("TQ_HOME", folder, 1);
        engine::SetLayoutCacheFolder(std::string(folder) + "/LayoutCache");
        engine::SetLayoutCacheLimit(0);
        tqrender::StartEngineOnce();
    });
}

std::string BookAround(const std::string& xhtml, const std::string& css) {
    return enginetest::BuildZip({
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
         "version=\"3.0\"><metadata/><manifest>"
         "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"s\" href=\"style.css\" media-type=\"text/css\"/>"
         "<item id=\"p\" href=\"pic.png\" media-type=\"image/png\"/>"
         "</manifest><spine><itemref idref=\"c1\"/></spine></package>"},
        {"OEBPS/c1.xhtml", xhtml},
        {"OEBPS/style.css", css},
        {"OEBPS/pic.png", TinyPng()},
    });
}

std::string BookWithPackage(const std::string& container, const std::string& opf) {
    return enginetest::BuildZip({
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", container},
        {"OEBPS/content.opf", opf},
        {"OEBPS/c1.xhtml", enginetest::Xhtml("<p>One <a href=\"c2.xhtml#x\">two</a></p>")},
        {"OEBPS/c2.xhtml", enginetest::Xhtml("<p id=\"x\">Two</p><img src=\"pic.png\"/>")},
        {"OEBPS/pic.png", TinyPng()},
    });
}

}  // namespace enginefuzz
