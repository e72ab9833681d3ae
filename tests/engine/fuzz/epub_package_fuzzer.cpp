// libFuzzer target: the EPUB container and its package document. The first byte chooses the
// input's form: the whole file as bytes (the zip reader, container.xml and the package as
// they come), or container.xml and the package document as texts (split at the first NUL)
// inside a well-made zip, which reaches their readers far more often. Each book that opens has
// every spine item read and its first screen laid out and painted.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/package.h"
#include "tests/engine/fuzz/fuzz_book.h"
#include "tools/render/simple_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    enginefuzz::PrepareProcess();
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string book;
    if (data[0] & 1) {
        const size_t split = rest.find('\0');
        book = enginefuzz::BookWithPackage(
            rest.substr(0, split), split == std::string::npos ? "" : rest.substr(split + 1));
    } else {
        book = rest;
    }
    std::string error;
    if (auto package = engine::Package::Open(book, error)) {
        std::string bytes;
        for (const auto& item : package->spine()) {
            package->readEntry(item.path, bytes);
        }
    }
    tqrender::SimpleHost host;
    host.addResource("file:///fuzz/book.epub", "application/epub+zip", book);
    if (host.open("file:///fuzz/book.epub")) {
        host.renderer()->setViewport(480, 800, true);
        tqrender::BgrSurface surface(480, 800);
        host.renderer()->paint(0, 0, 480, 800, &surface);
    }
    return 0;
}
