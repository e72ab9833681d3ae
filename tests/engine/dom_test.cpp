// The engine's DOM: what counts as a node, entities, and the HTML fallback.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/book.h"
#include "engine/dom.h"
#include "platform/base/files.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::Dom;
using engine::kNoNode;

// childIndex counts a node's element and text siblings from 1, while elementIndex counts elements
// only. Comments, the doctype, processing instructions and the XML declaration get no node.
TEST(DomTest, ElementAndTextChildrenCountButCommentsAndDoctypeDoNot) {
    auto dom = Dom::Parse(
        "<?xml version=\"1.0\"?><!DOCTYPE html><!-- c --><html><?pi x?><body>\n"
        "<p>a<!-- split -->b</p></body></html>");
    // Nothing before <html> yields a node, so node 0 is the root element.
    ASSERT_GT(dom->size(), 0u);
    EXPECT_EQ(dom->name(0), "html");
    EXPECT_EQ(dom->node(0).childIndex, 1u);
    std::uint32_t body = dom->firstChild(0);
    EXPECT_EQ(dom->name(body), "body");
    EXPECT_EQ(dom->node(body).childIndex, 1u);
    std::uint32_t newline = dom->firstChild(body);
    EXPECT_TRUE(dom->node(newline).isText);
    std::uint32_t p = dom->nextSibling(newline);
    // p is body's second child, after the newline text, but its first element, hence 2 and 1.
    EXPECT_EQ(dom->node(p).childIndex, 2u);
    EXPECT_EQ(dom->node(p).elementIndex, 1u);
    std::uint32_t a = dom->firstChild(p);
    std::uint32_t b = dom->nextSibling(a);
    EXPECT_EQ(dom->text(a), "a");
    EXPECT_EQ(dom->text(b), "b");
    // The dropped comment does not merge "a" and "b": they stay two text nodes, and b remains
    // child 2.
    EXPECT_EQ(dom->node(b).childIndex, 2u);
    // The input is well-formed, so the XML parser read it and no HTML fallback was used.
    EXPECT_FALSE(dom->parsedAsHtml());
}

// A DTD-declared entity, a numeric no-break space, a numeric astral character and &amp; all expand
// into a single text node.
TEST(DomTest, EntitiesAreExpandedIntoOneTextNode) {
    auto dom = Dom::Parse(
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY who \"Ishmael\">]>"
        "<html><body><p>Call me &who;&#xA0;&#x1F40B; &amp; go</p></body></html>");
    EXPECT_FALSE(dom->parsedAsHtml());
    std::uint32_t p = dom->findElement("p");
    // 23 UTF-16 units in total: 15 for "Call me Ishmael", 1 for the no-break space, 2 for the
    // whale and 5 for " & go".
    std::uint32_t text = dom->firstChild(p);
    EXPECT_EQ(dom->text(text), "Call me Ishmael\u00A0\U0001F40B & go");
    EXPECT_EQ(dom->nextSibling(text), kNoNode);
    // The whale is one character but two UTF-16 code units.
    EXPECT_EQ(dom->node(text).utf16Length, 23u);
}

// The document declares neither &nbsp; nor &mdash;. The XHTML 1.1 public identifier alone makes
// them known, and the document is still read as XML.
TEST(DomTest, XhtmlNamesOfTheUnreadDtdAreKnown) {
    auto dom = Dom::Parse(
        "<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
        "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html><body><p>a&nbsp;b&mdash;c</p>"
        "</body></html>");
    EXPECT_FALSE(dom->parsedAsHtml());
    std::uint32_t p = dom->findElement("p");
    EXPECT_EQ(dom->text(dom->firstChild(p)), "a\u00A0b\u2014c");
}

// The entity points at a real file holding a marker. The marker must not appear anywhere, and the
// reference stays in the text exactly as written.
TEST(DomTest, ExternalEntitiesAreNeverLoaded) {
    tqtest::TempFolder folder;
    std::string secret = folder.file("secret.txt");
    ASSERT_TRUE(platform::WriteFileAtomically(secret, "TOP-SECRET"));
    auto dom = Dom::Parse("<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY ext SYSTEM \"file://" +
                          secret + "\">]><html><body><p>x&ext;y</p></body></html>");
    std::uint32_t p = dom->findElement("p");
    ASSERT_NE(p, kNoNode);
    std::string text(dom->text(dom->firstChild(p)));
    EXPECT_EQ(text.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(text, "x&ext;y");
}

// Each level refers ten times to the one before, so fully expanded, "a" is 10 characters, "b" 100,
// and "j" 10^10. Any text that does appear must stay within 2u << 20 = 2,097,152 bytes.
TEST(DomTest, NestedEntitiesCannotBlowUp) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY a \"aaaaaaaaaa\">";
    std::string previous = "a";
    for (char name = 'b'; name <= 'j'; ++name) {
        doc += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) {
            doc += "&" + previous + ";";
        }
        doc += "\">";
        previous = std::string(1, name);
    }
    doc += "]><html><body><p>&j;</p></body></html>";
    auto dom = Dom::Parse(doc);  // libxml2 may refuse it; either way it stays small
    std::uint32_t p = dom->findElement("p");
    // The parse may reject the document or drop the content, so the bound is checked only when p
    // and its text exist.
    if (p != kNoNode && dom->firstChild(p) != kNoNode) {
        EXPECT_LE(dom->text(dom->firstChild(p)).size(), 2u << 20);
    }
}

TEST(DomTest, NodesAfterAPictureAndEntitiesOfMarkupKeepTheirPlaces) {
    // Read as the parser meets it: an svg is read whole, its siblings go on counting after it,
    // an entity's markup is its text, and attribute values take their entities.
    auto dom = Dom::Parse(
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY b \"<b>bold</b> &amp; more\">"
        "<!ENTITY v \"value\">]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
        "<p xml:lang=\"en\" title=\"a &v;\">one<svg xmlns=\"http://www.w3.org/2000/svg\">"
        "<text>in</text></svg>two &b;<!-- c -->three</p><p id=\"last\">end</p></body></html>");
    ASSERT_FALSE(dom->parsedAsHtml());
    const std::uint32_t p = dom->findElement("p");
    ASSERT_NE(p, kNoNode);
    ASSERT_NE(dom->attribute(p, "title"), nullptr);
    // &v; is expanded inside the attribute value.
    EXPECT_EQ(*dom->attribute(p, "title"), "a value");
    ASSERT_NE(dom->attribute(p, "lang"), nullptr);
    // xml:lang is found under the plain name "lang".
    EXPECT_EQ(*dom->attribute(p, "lang"), "en");
    std::vector<std::string> children;
    for (std::uint32_t child = dom->firstChild(p); child != kNoNode;
         child = dom->nextSibling(child)) {
        children.push_back(dom->node(child).isText ? std::string(dom->text(child))
                                                   : "<" + dom->name(child) + ">");
        // The svg counts as one child, however many nodes it holds, so the text after it is child
        // 3 and "three" is child 4; every child's parent is p.
        EXPECT_EQ(dom->node(child).childIndex, children.size());
        EXPECT_EQ(dom->node(child).parent, p);
    }
    // The <b> inside &b; comes back as plain text, merged with "two " into one node; the comment
    // then separates that node from "three".
    EXPECT_EQ(children, (std::vector<std::string>{"one", "<svg>", "two bold & more", "three"}));
    const std::uint32_t svg = dom->findElement("svg");
    // The svg keeps its markup as a source string, yet its inner nodes are still in the DOM, so
    // "in" can be reached through them.
    ASSERT_NE(dom->svgSource(svg), nullptr);
    EXPECT_EQ(dom->text(dom->firstChild(dom->firstChild(svg))), "in");
    const std::uint32_t last = dom->findId("last");
    ASSERT_NE(last, kNoNode);
    // The second element child of body.
    EXPECT_EQ(dom->node(last).elementIndex, 2u);
    // A node's end is the index just past its subtree. p's subtree stops where the next p begins,
    // so nodes are numbered in document order and each subtree is contiguous.
    EXPECT_EQ(dom->node(p).end, last);
    EXPECT_EQ(dom->text(dom->firstChild(last)), "end");
    // The last subtree ends at size(), the one-past-the-end index.
    EXPECT_EQ(dom->node(last).end, dom->size());
}

TEST(DomTest, NamesWithAnUndeclaredPrefixKeepTheirOwnNames) {
    // Names libxml2 builds for each element (its dictionary does not hold them) are freed as
    // their elements end; the next one may be made where the last one was.
    std::string body;
    // Builds 20 sibling elements x:n0..x:n19, each with an x:a<i> attribute; the prefix x is bound
    // to no namespace.
    for (int i = 0; i < 20; ++i) {
        body += "<x:n" + std::to_string(i) + " x:a" + std::to_string(i) + "=\"v\">t</x:n" +
                std::to_string(i) + ">";
    }
    auto dom = Dom::Parse("<html><body><p>" + body + "</p></body></html>");
    // Even with no declaration and an unbound prefix, the input is still read as XML.
    ASSERT_FALSE(dom->parsedAsHtml());
    std::uint32_t element = dom->firstChild(dom->findElement("p"));
    for (int i = 0; i < 20; ++i, element = dom->nextSibling(element)) {
        ASSERT_NE(element, kNoNode);
        // Each name must come back exactly, prefix included. Reading a name whose storage had been
        // freed and reused would show here as a wrong or repeated name.
        EXPECT_EQ(dom->name(element), "x:n" + std::to_string(i));
        EXPECT_NE(dom->attribute(element, "x:a" + std::to_string(i)), nullptr) << i;
    }
}

TEST(DomTest, MalformedXmlFallsBackToTheHtmlParser) {
    // The unclosed <br> and <p> are not well-formed XML, so the HTML parser takes over. The first
    // p then holds the text "one".
    auto dom = Dom::Parse("<html><body><p>one<br>two<p>three</body></html>");
    EXPECT_TRUE(dom->parsedAsHtml());
    std::uint32_t p = dom->findElement("p");
    ASSERT_NE(p, kNoNode);
    EXPECT_EQ(dom->text(dom->firstChild(p)), "one");
    // Parsing the same bytes again gives the same tree, so locations read back the same.
    auto again = Dom::Parse("<html><body><p>one<br>two<p>three</body></html>");
    // Equal sizes for equal input: the fallback gives a repeatable tree.
    EXPECT_EQ(again->size(), dom->size());
}

// Two elements share id "x"; findId returns the first one, whose text is "t". An unknown id gives
// kNoNode.
TEST(DomTest, IdsAndAttributes) {
    auto dom = Dom::Parse(
        "<html><body><p id=\"x\" class=\"a b\">t</p><p id=\"x\">second</p></body></html>");
    std::uint32_t p = dom->findId("x");
    ASSERT_NE(p, kNoNode);
    EXPECT_EQ(dom->text(dom->firstChild(p)), "t");
    ASSERT_NE(dom->attribute(p, "class"), nullptr);
    EXPECT_EQ(*dom->attribute(p, "class"), "a b");
    EXPECT_EQ(dom->findId("missing"), kNoNode);
}

TEST(DomTest, SvgElementsKeepTheirMarkupAsAPictureOfTheirOwn) {
    // XHTML's namespace and XLink's declared on the root, as books do; names keep their case.
    auto xml = Dom::Parse(
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
        "<body><svg viewBox=\"0 0 4 2\" preserveAspectRatio=\"none\"><linearGradient id=\"g\"/>"
        "<svg/><image xlink:href=\"a.png\"/><text>A &amp; B</text></svg></body></html>");
    std::uint32_t svg = xml->findElement("svg");
    ASSERT_NE(svg, kNoNode);
    ASSERT_NE(xml->svgSource(svg), nullptr);
    // The source is rebuilt, not copied as written. It gains the SVG namespace and the xlink
    // declaration from the root, keeps mixed-case names such as viewBox and linearGradient, and
    // writes & again as &amp;.
    EXPECT_EQ(
        *xml->svgSource(svg),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"0 0 4 2\" preserveAspectRatio=\"none\"><linearGradient id=\"g\"/><svg/>"
        "<image xlink:href=\"a.png\"/><text>A &amp; B</text></svg>");
    // In document order, linearGradient is node svg + 1 and the inner <svg/> is svg + 2. Only the
    // outermost svg has a source of its own.
    EXPECT_EQ(xml->svgSource(svg + 2), nullptr) << "an svg inside another is part of it";
    EXPECT_EQ(xml->svgSource(xml->findElement("body")), nullptr);
    // The DOM looks attributes up by their lower-case name, while the source keeps the original
    // spelling.
    EXPECT_NE(xml->attribute(svg, "viewbox"), nullptr) << "the DOM's own names stay lower-case";

    // The HTML parser lower-cases names: SVG's mixed-case ones are spelled as SVG spells them.
    auto html = Dom::Parse(
        "<html><body><p>x<br></p><svg viewBox=\"0 0 4 2\"><clipPath id=\"c\"/></svg></body>"
        "</html>");
    ASSERT_TRUE(html->parsedAsHtml());
    const std::string* source = html->svgSource(html->findElement("svg"));
    ASSERT_NE(source, nullptr);
    // The HTML parser lower-cased these names, yet the source spells viewBox and clipPath as SVG
    // does.
    EXPECT_NE(source->find("viewBox=\"0 0 4 2\""), std::string::npos) << *source;
    EXPECT_NE(source->find("<clipPath id=\"c\"/>"), std::string::npos) << *source;
}

// A stop flag that is already set makes Parse return null. That holds both for well-formed input
// and for input that would otherwise fall back to HTML. A clear flag gives the same tree as the
// one-argument Parse.
TEST(DomTest, AParseToldToStopKeepsNothingHalfRead) {
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body += "<p>" + enginetest::Words(20) + " <i>" + enginetest::Words(3) + "</i></p>";
    }
    const std::string xhtml = enginetest::Xhtml(body);
    const auto whole = Dom::Parse(xhtml);
    ASSERT_GT(whole->size(), 150u);
    std::atomic<bool> stop{true};
    EXPECT_EQ(Dom::Parse(xhtml, stop), nullptr);
    EXPECT_EQ(Dom::Parse("<p>not <b>well formed</p>", stop), nullptr);  // nor read as HTML
    // Parse also accepts a const flag.
    const std::atomic<bool> go{false};
    const auto read = Dom::Parse(xhtml, go);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), whole->size());

    // Told while it reads (a long document, the flag set from another thread as the parse
    // starts): nothing, or all of it.
    std::string longBody;
    // 200 copies of the body make the parse long enough for the other thread's store to land while
    // it runs.
    for (int i = 0; i < 200; ++i) {
        longBody += body;
    }
    const std::string longXhtml = enginetest::Xhtml(longBody);
    std::atomic<bool> later{false};
    std::thread closing([&] { later = true; });
    const auto partly = Dom::Parse(longXhtml, later);
    closing.join();
    // The race may go either way: null if the stop was seen, or else a tree as large as an
    // undisturbed parse, never a part of one.
    if (partly) {
        EXPECT_EQ(partly->size(), Dom::Parse(longXhtml)->size());
    }

    // A book's parse ahead that gave up leaves the document to whoever asks next, whole.
    std::string error;
    auto package = engine::Package::Open(enginetest::BuildBook({{"OEBPS/c1.xhtml", body}}), error);
    ASSERT_TRUE(package) << error;
    const engine::Book book(std::move(package));
    // parseAhead gives up on chapter 0, since the flag is already set. A later dom(0) must still
    // parse the chapter whole, to the same size as before.
    book.parseAhead(0, stop);
    EXPECT_EQ(book.dom(0)->size(), whole->size());
}

}  // namespace
