// Loading documents: load states, damaged containers, what stays inside the container.

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

using enginetest::BuildBook;
using enginetest::BuildZip;
using enginetest::ContainerXml;
using enginetest::PackageDocument;

const char kUrl[] = "file:///books/test.epub";

// Every test in this file registers its bytes under this one URL on a fresh host and opens it by
// the same URL, so no resource carries over from one test to the next.
TEST(DocumentTest, AGoodBookLoadsAndGetsARenderer) {
    tqrender::SimpleHost host;
    host.addResource(kUrl, "application/epub+zip", BuildBook({{"OEBPS/c1.xhtml", "<p>Hello</p>"}}));
    ASSERT_TRUE(host.open(kUrl));
    // The whole sequence is compared, so an extra or repeated state fails the test just as a
    // missing one does; a good load reports LS_INCOMPLETE and then LS_COMPLETE, nothing more.
    EXPECT_EQ(host.loadStates, (std::vector<int>{dpdoc::LS_INCOMPLETE, dpdoc::LS_COMPLETE}));
    EXPECT_NE(host.renderer(), nullptr);
    EXPECT_TRUE(host.documentErrors.empty());
    // setURL asks only for the book itself: the user sheet waits for the first layout.
    EXPECT_EQ(host.requestedUrls, (std::vector<std::string>{kUrl}));
}

// Each case gives the one spine item "s" a different chain of manifest fallbacks. The load follows
// the fallback ids from an item it cannot show until it reaches an SVG or XHTML document that it
// can show and that the container holds.
TEST(DocumentTest, SpineItemsOpenAsSvgPagesAndThroughTheirManifestFallbacks) {
    const std::string svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" "
        "height=\"50\"><rect width=\"100\" height=\"50\" fill=\"#0000FF\"/></svg>";
    const std::string chapter = enginetest::Xhtml("<p>Shown in its place</p>");
    struct Case {
        const char* name;
        std::vector<enginetest::ManifestItem> manifest;
        // Compared as a prefix of the first screen's bookmark, so the bookmark may carry more
        // after the path.
        const char* shown;  // the document the first screen shows; null: the book fails
    } cases[] = {
        {"an SVG content document", {{"s", "page.svg", "image/svg+xml"}}, "OEBPS/page.svg"},
        {"a picture with an XHTML fallback",
         {{"s", "page.jpg", "image/jpeg", "x"}, {"x", "c.xhtml", "application/xhtml+xml"}},
         "OEBPS/c.xhtml"},
        {"a chain of fallbacks",
         {{"s", "a.bin", "application/x-other", "p"},
          {"p", "page.jpg", "image/jpeg", "v"},
          {"v", "page.svg", "image/svg+xml"}},
         "OEBPS/page.svg"},
        {"a fallback that is missing from the container",
         {{"s", "page.jpg", "image/jpeg", "g"},
          {"g", "gone.xhtml", "application/xhtml+xml", "x"},
          {"x", "c.xhtml", "application/xhtml+xml"}},
         "OEBPS/c.xhtml"},
        {"fallbacks that loop",
         {{"s", "a.bin", "application/x-other", "p"}, {"p", "page.jpg", "image/jpeg", "s"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqrender::SimpleHost host;
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildEpub({.manifest = c.manifest,
                                   .spine = {{"s"}},
                                   .files = {{"OEBPS/page.svg", svg},
                                             {"OEBPS/page.jpg", "not really a picture"},
                                             {"OEBPS/c.xhtml", chapter}}}));
        // In "fallbacks that loop", s leads to p and p leads back to s, so nothing showable is
        // ever reached; the open fails with exactly one error, E_ADEPT_NO_CONTENT.
        if (!c.shown) {
            EXPECT_FALSE(host.open(kUrl));
            ASSERT_EQ(host.documentErrors.size(), 1u);
            EXPECT_EQ(host.documentErrors[0].rfind("E_ADEPT_NO_CONTENT", 0), 0u);
            continue;
        }
        ASSERT_TRUE(host.open(kUrl));
        // Each case lays out into this 300×400 viewport, and each has exactly one page.
        host.renderer()->setViewport(300, 400, true);
        ASSERT_EQ(host.document()->getPageCount(), 1.0);
        EngineLocation* location = host.document()->getLocationFromPagePosition(0);
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(location->getBookmark().str().rfind(c.shown, 0), 0u)
            << location->getBookmark().str();
        location->release();
        tqrender::BgrSurface surface(300, 400);
        host.renderer()->paint(0, 0, 300, 400, &surface);
        // Counts strongly blue pixels, reading p[0] as blue and p[1], p[2] as green and red. Drawn
        // unscaled, the #0000FF rect covers 100×50 = 5000 pixels, far above the threshold of 1000.
        int blue = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 300; ++x) {
                const unsigned char* p = surface.pixel(x, y);
                blue += p[0] > 200 && p[1] < 50 && p[2] < 50;
            }
        }
        // Checked both ways: the blue area must appear when the SVG page is shown, and must be
        // absent when a fallback led to the XHTML chapter, which paints text only.
        EXPECT_EQ(blue > 1000, std::string(c.shown) == "OEBPS/page.svg") << blue;
    }
}

// Each case must fail the load, end in LS_ERROR, log exactly one error beginning with its code,
// and leave no renderer. "bad package" and the cases after it have no mimetype entry, yet they
// fail with their own later codes, so a missing mimetype is not what stops them. A manifest href
// that climbs out of the container is treated as missing content.
TEST(DocumentTest, DamagedContainersFailWithAClearError) {
    std::string chapter = enginetest::Xhtml("<p>x</p>");
    const std::vector<enginetest::ManifestItem> manifest = {
        {"c", "c.xhtml", "application/xhtml+xml"}};
    const std::string goodOpf = PackageDocument({.manifest = manifest, .spine = {{"c"}}});
    // A good book cut to half its length supplies the "truncated" case.
    std::string book = BuildBook({{"OEBPS/c.xhtml", "<p>x</p>"}});
    struct Case {
        const char* name;
        std::string bytes;
        const char* code;
    } cases[] = {
        {"not a zip", "this is not a zip file at all", "E_ADEPT_CORRUPT_ZIP"},
        {"empty", "", "E_ADEPT_CORRUPT_ZIP"},
        {"truncated", book.substr(0, book.size() / 2), "E_ADEPT_CORRUPT_ZIP"},
        {"no container", BuildZip({{"mimetype", "application/epub+zip"}}), "E_ADEPT_NO_CONTAINER"},
        {"bad container",
         BuildZip({{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", "<c"}}),
         "E_ADEPT_BAD_CONTAINER"},
        {"no package",
         BuildZip(
             {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", ContainerXml()}}),
         "E_ADEPT_NO_PACKAGE"},
        {"bad package",
         BuildZip({{"META-INF/container.xml", ContainerXml()}, {"OEBPS/content.opf", "<package"}}),
         "E_ADEPT_BAD_PACKAGE"},
        {"empty spine",
         BuildZip({{"META-INF/container.xml", ContainerXml()},
                   {"OEBPS/content.opf", PackageDocument({.manifest = manifest})},
                   {"OEBPS/c.xhtml", chapter}}),
         "E_ADEPT_NO_CONTENT"},
        {"spine item missing",
         BuildZip({{"META-INF/container.xml", ContainerXml()}, {"OEBPS/content.opf", goodOpf}}),
         "E_ADEPT_NO_CONTENT"},
        {"content escapes the container",
         BuildZip({{"META-INF/container.xml", ContainerXml()},
                   {"OEBPS/content.opf", PackageDocument({.manifest = {{"c", "../../etc/passwd",
                                                                        "application/xhtml+xml"}},
                                                          .spine = {{"c"}}})}}),
         "E_ADEPT_NO_CONTENT"},
        {"encrypted content",
         BuildZip(
             {{"META-INF/container.xml", ContainerXml()},
              {"META-INF/encryption.xml",
               "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
               "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
               "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
               "</enc:EncryptedData></encryption>"},
              {"OEBPS/content.opf", goodOpf},
              {"OEBPS/c.xhtml", chapter}}),
         "E_ADEPT_ENCRYPTED"},
    };
    for (const Case& c : cases) {
        tqrender::SimpleHost host;
        host.addResource(kUrl, "application/epub+zip", c.bytes);
        EXPECT_FALSE(host.open(kUrl)) << c.name;
        // Only the final state is checked: whatever states came before, the load must end in
        // LS_ERROR.
        EXPECT_EQ(host.loadStates.back(), dpdoc::LS_ERROR) << c.name;
        ASSERT_EQ(host.documentErrors.size(), 1u) << c.name;
        EXPECT_EQ(host.documentErrors[0].rfind(c.code, 0), 0u)
            << c.name << ": " << host.documentErrors[0];
        // Even after a failed open, the host still holds a document. That document refuses to make
        // a renderer, and its error list holds the one error seen above.
        EXPECT_EQ(host.document()->createRenderer(&host), nullptr) << c.name;
        EngineErrorList* list = host.document()->getErrorList();
        EXPECT_EQ(list->getCount(), 1) << c.name;
        // The list is handed back with release(), as the locations are in the other tests.
        list->release();
    }
}

// An encryption.xml that names only the font-embedding method is not treated as encrypted content,
// unlike the aes128-cbc case above, so the book opens.
TEST(DocumentTest, FontObfuscationAloneDoesNotStopTheBook) {
    tqrender::SimpleHost host;
    host.addResource(
        kUrl, "application/epub+zip",
        BuildBook(
            {{"OEBPS/c1.xhtml", "<p>Hello</p>"}},
            {{"META-INF/encryption.xml",
              "<encryption xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
              "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
              "</enc:EncryptedData></encryption>"}}));
    EXPECT_TRUE(host.open(kUrl));
}

// No resource is registered under this URL, so no stream exists for it. The load ends in LS_ERROR,
// and the first error begins with E_IO_READ_FAILED.
TEST(DocumentTest, NoStreamForTheUrlIsALoadError) {
    tqrender::SimpleHost host;
    EXPECT_FALSE(host.open("file:///no/such/book.epub"));
    EXPECT_EQ(host.loadStates.back(), dpdoc::LS_ERROR);
    ASSERT_FALSE(host.documentErrors.empty());
    EXPECT_EQ(host.documentErrors[0].rfind("E_IO_READ_FAILED", 0), 0u);
}

}  // namespace

namespace {

// Each body goes into the first of two chapters. Whatever that body does to parsing, the book must
// open and page through to the second chapter.
TEST(DocumentTest, HostileContentOpensAndPages) {
    std::string deep;
    // 100,000 unclosed <div> openings, to check that nesting this deep still lets the book open
    // and page.
    for (int i = 0; i < 100000; ++i) {
        deep += "<div>";
    }
    deep += "deep";
    std::string garbage;
    // 5000 non-text bytes from a fixed formula, so every run feeds in the same content.
    for (int i = 0; i < 5000; ++i) {
        garbage += static_cast<char>((i * 7919) % 256);
    }
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"deep nesting", deep},
        {"unclosed and broken markup", "<p>one<b>two<i>three</p><p><<>>&&;&#xFFFFFF;</div>"},
        {"binary bytes", garbage},
    };
    for (const Case& c : cases) {
        tqrender::SimpleHost host;
        host.addResource("file:///hostile.epub", "application/epub+zip",
                         enginetest::BuildBook(
                             {{"OEBPS/c1.xhtml", c.body}, {"OEBPS/c2.xhtml", "<p>after</p>"}}));
        ASSERT_TRUE(host.open("file:///hostile.epub")) << c.name;
        host.renderer()->setViewport(300, 400, true);
        // The count must reach two whatever the first chapter's body yields.
        EXPECT_GE(host.document()->getPageCount(), 2) << c.name;
        tqrender::BgrSurface surface(300, 400);
        host.renderer()->paint(0, 0, 300, 400, &surface);
        // Runs to the last screen; the body is empty because only the final position is checked.
        while (host.renderer()->nextScreen()) {
        }
        EngineLocation* location = host.renderer()->getCurrentLocation();
        ASSERT_NE(location, nullptr);
        // An exact match, not a prefix: the last screen's bookmark is the second chapter's path
        // itself.
        EXPECT_EQ(location->getBookmark().str(), "OEBPS/c2.xhtml") << c.name;
        location->release();
    }
}

}  // namespace
