// References inside a book resolve as URLs do with the container's root as the root, and none
// of them leaves the container.

#include "engine/url_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(UrlTextTest, ReferencesResolveWithTheContainersRootAsTheRoot) {
    struct Case {
        const char* folder;
        const char* reference;
        std::optional<std::string> path;  // nullopt: refused
    };
    const Case cases[] = {
        {"OEBPS/text/", "../images/x.png", "OEBPS/images/x.png"},
        {"OEBPS/text/", "/images/x.png", "images/x.png"},
        {"OEBPS/text/", "/OEBPS/images/x.png", "OEBPS/images/x.png"},
        {"OEBPS/text/", "../../images/x.png", "images/x.png"},
        {"OEBPS/text/", "../../../../../images/x.png", "images/x.png"},
        {"OEBPS/", "/../../etc/passwd", "etc/passwd"},
        {"OEBPS/", "./a/./b/../c.xhtml#f", "OEBPS/a/c.xhtml"},
        {"OEBPS/", "%2E%2E/%2E%2E/x", "x"},
        {"OEBPS/", "//example.com/x.png", std::nullopt},
        {"OEBPS/", "file:///etc/passwd", std::nullopt},
        {"OEBPS/", "http://example.com/x.png", std::nullopt},
        {"OEBPS/", "\\etc\\passwd", std::nullopt},
        {"OEBPS/", "..", std::nullopt},  // the root itself names no file
    };
    for (const Case& c : cases) {
        auto resolved = engine::ResolveReference(c.folder, c.reference);
        if (!c.path) {
            EXPECT_FALSE(resolved) << c.reference << " -> " << resolved->path;
        } else {
            ASSERT_TRUE(resolved) << c.reference;
            EXPECT_EQ(resolved->path, *c.path) << c.reference;
        }
    }
}

}  // namespace
