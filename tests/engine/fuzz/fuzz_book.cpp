/*
 * Builds the shared setup and the in-memory books the engine's fuzz targets feed on.
 * PrepareProcess must run before a target opens a book, and it does its work a single time however
 * often it is called. BookAround and BookWithPackage differ in how much they build: the first lets
 * the EPUB builder write the whole package around fuzzed content, while the second zips the fuzzed
 * container.xml and package document exactly as given, beside fixed content documents and a
 * picture.
 */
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
    // The explicit length of 21 is needed because the literal holds NUL bytes, which would
    // otherwise end the string early; the result is 8 + 21 + 4 = 33 bytes.
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0", 21);
    return png + std::string(4, '\0');
}

}  // namespace

// std::call_once makes repeated and concurrent calls wait for the first call and then return
// without doing anything.
void PrepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // mkdtemp rewrites the trailing XXXXXX in place, so the name must sit in a writable array
        // and not in a string literal; without a folder there is nowhere private to run, so the
        // process aborts.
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
    // All three files are listed in the manifest, but only c1 is in the spine; the style sheet and
    // picture are reached only through the fuzzed document's own references.
    return enginetest::BuildEpub(
        {.manifest = {{"c1", "c1.xhtml", "application/xhtml+xml"},
                      {"s", "style.css", "text/css"},
                      {"p", "pic.png", "image/png"}},
         .spine = {{"c1"}},
         .files = {
             {"OEBPS/c1.xhtml", xhtml}, {"OEBPS/style.css", css}, {"OEBPS/pic.png", TinyPng()}}});
}

std::string BookWithPackage(const std::string& container, const std::string& opf) {
    // c1 links to the id "x" in c2 and c2 shows pic.png, so a fuzzed package that lists these
    // documents reaches link following and picture decoding.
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
