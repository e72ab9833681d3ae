/*
 * Tests the SaxReader base class through subclasses that record what it reports. RecordingReader
 * logs each start and end with the current path and text, copies attributes into a map and keeps
 * the path left after each end. ParentReader hands the subtree under /outer/inner to a
 * RecordingReader child and takes it back at that element's end. The cases cover string, file and
 * chunked input, text and path rules, input past libxml2's single-chunk limit, errors, entities
 * and attribute decoding.
 */
#include "sync/sax_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// Records every event as "+path" (start) / "-path=text" (end), and the attributes of every start.
class RecordingReader : public SaxReader {
public:
    RecordingReader() = default;
    explicit RecordingReader(std::string fileName) : SaxReader(std::move(fileName)) {}

    // The path is pushed before the event is recorded, so each start logs its own element's path.
    void startElement(const char* name, AttributeList list) override {
        pushPath(name);
        events.push_back("+" + path());
        attributes(attributeMap, list);
    }
    // The end and total are recorded before popPath, while the element's path is still current;
    // pathsAfterEnd then receives the parent's path.
    void endElement(const char*) override {
        events.push_back("-" + path() + "=" + text());
        if (pathIs("/response/list/total")) {
            total = text();
        }
        popPath();
        pathsAfterEnd.push_back(path());
    }

    std::vector<std::string> events;
    std::vector<std::string> pathsAfterEnd;
    ColumnMap attributeMap;
    std::string total;
};

using Events = std::vector<std::string>;

TEST(SaxReaderTest, EventsArriveInBothForms) {
    const std::string document = "<?xml version=\"1.0\"?>\n<a><b>y</b><c k=\"v\"/></a>";
    const Events expected = {"+/a", "+/a/b", "-/a/b=y", "+/a/c", "-/a/c=", "-/a="};
    RecordingReader pushed;
    EXPECT_EQ(pushed.parseString(document), 0);
    EXPECT_EQ(pushed.events, expected);
    EXPECT_FALSE(pushed.hasError());
    ASSERT_FALSE(pushed.pathsAfterEnd.empty());
    EXPECT_EQ(pushed.pathsAfterEnd.back(), "");

    tqtest::TempFolder folder;
    const std::string file = folder.file("doc.xml");
    std::ofstream(file) << document;
    RecordingReader fromFile(file);
    EXPECT_TRUE(fromFile.parseFile());
    EXPECT_EQ(fromFile.events, expected);
    EXPECT_FALSE(fromFile.hasError());
    EXPECT_EQ(fromFile.attributeMap["k"], "v");

    RecordingReader missing(folder.file("absent.xml"));
    EXPECT_FALSE(missing.parseFile());
    EXPECT_FALSE(missing.hasError());
    EXPECT_TRUE(missing.events.empty());
}

TEST(SaxReaderTest, TextAndPathsAsTheReadersSeeThem) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Events expected;
    };
    // In the first case the x before <b> is dropped: an element's text is only what follows its
    // last child, as outerText also shows below.
    const Case cases[] = {
        {"text after the last child", {"<a>x<b>y</b>z</a>"}, {"+/a", "+/a/b", "-/a/b=y", "-/a=z"}},
        {"references and CDATA joined",
         {"<a>1 &amp; <![CDATA[<2>]]> &#51;</a>"},
         {"+/a", "-/a=1 & <2> 3"}},
        {"white space kept", {"<a>  x \n y </a>"}, {"+/a", "-/a=  x \n y "}},
        {"chunks continue one document",
         {"<resp", "onse><li", "st>te", "xt</list></response>"},
         {"+/response", "+/response/list", "-/response/list=text", "-/response="}},
        {"a cut document ends quietly",
         {"<a><b>y</b><c>part"},
         {"+/a", "+/a/b", "-/a/b=y", "+/a/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReader reader;
        for (const std::string& chunk : c.chunks) {
            // Each chunk returns 0, including the cut document, which ends with no error and no
            // end events for its open elements.
            EXPECT_EQ(reader.parseString(chunk), 0);
        }
        EXPECT_EQ(reader.events, c.expected);
        EXPECT_FALSE(reader.hasError());
    }

    RecordingReader mixedCase;
    mixedCase.parseString("<Response><LIST><total>3</total></LIST></Response>");
    EXPECT_EQ(mixedCase.total, "3");
    // After the parse the path is empty again, so this push makes it /Response. pathIs ignores
    // case but needs the whole path, with no trailing slash and no prefix match.
    mixedCase.pushPath("Response");
    EXPECT_TRUE(mixedCase.pathIs("/RESPONSE"));
    EXPECT_FALSE(mixedCase.pathIs("/response/"));
    EXPECT_FALSE(mixedCase.pathIs("/resp"));
}

// libxml2 refuses a single chunk over ten million bytes; a reply of a large library is longer.
TEST(SaxReaderTest, ADocumentOverTenMegabytesIsReadWhole) {
    // 60,000 items of 3 + 200 + 4 = 207 bytes make 12,420,000 bytes, past the 10,000,000 checked
    // below.
    constexpr int kItems = 60'000;
    const std::string item = "<i>" + std::string(200, 'x') + "</i>";
    std::string document = "<list>";
    for (int i = 0; i < kItems; ++i) {
        document += item;
    }
    document += "<total>" + std::to_string(kItems) + "</total></list>";
    ASSERT_GT(document.size(), 10'000'000u);
    RecordingReader reader;
    EXPECT_EQ(reader.parseString(document), 0);
    EXPECT_FALSE(reader.hasError());
    // There are two events per item plus the starts and ends of list and total: 2 × 60,000 + 4 =
    // 120,004. Index 0 is the start of list, so index 120,000 is the last item's end.
    ASSERT_EQ(reader.events.size(), 2u * kItems + 4);
    EXPECT_EQ(reader.events[reader.events.size() - 2], "-/list/total=60000");
    EXPECT_EQ(reader.events[2 * kItems], "-/list/i=" + std::string(200, 'x'));
}

TEST(SaxReaderTest, AnErrorStopsTheEventsAndStays) {
    RecordingReader reader;
    // The mismatched </a> stops the events after +/a/b, and the later <d/> adds nothing, because
    // the error stays on the reader.
    EXPECT_NE(reader.parseString("<a><b></a><c/>"), 0);
    EXPECT_TRUE(reader.hasError());
    EXPECT_EQ(reader.events, (Events{"+/a", "+/a/b"}));
    reader.parseString("<d/>");
    EXPECT_EQ(reader.events.size(), 2u);
    EXPECT_TRUE(reader.hasError());

    tqtest::TempFolder folder;
    std::ofstream(folder.file("bad.xml")) << "<a><b>x</a>";
    RecordingReader fromFile(folder.file("bad.xml"));
    // parseFile returns true for a file that opens even when its contents are malformed; hasError
    // is what reports the parse failure.
    EXPECT_TRUE(fromFile.parseFile());
    EXPECT_TRUE(fromFile.hasError());
}

TEST(SaxReaderTest, EntitiesAreNeverLoaded) {
    tqtest::TempFolder folder;
    std::ofstream(folder.file("secret.txt")) << "SECRET";
    // The external entity points at a local file, and the test checks only that the file's text
    // appears in no event.
    const std::string document = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" +
                                 folder.file("secret.txt") +
                                 "\"><!ENTITY y \"inner\">]><a>[&x;][&y;]</a>";
    RecordingReader reader;
    reader.parseString(document);
    for (const std::string& event : reader.events) {
        EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
    }
}

TEST(SaxReaderTest, AttributesKeepTheFirstValueAndDecodeAmpersandsOnce) {
    RecordingReader reader;
    // A key already in the map keeps its value, because attributes adds only keys not yet present.
    reader.attributeMap["kept"] = "earlier";
    reader.parseString(
        "<a kept=\"later\" amp=\"x &amp; y\" ref=\"a&#38;b\" twice=\"&amp;#38;\" "
        "lt=\"&lt;&gt;&quot;\" empty=\"\"/>");
    EXPECT_EQ(reader.attributeMap["kept"], "earlier");
    EXPECT_EQ(reader.attributeMap["amp"], "x & y");
    EXPECT_EQ(reader.attributeMap["ref"], "a&b");
    // &amp;#38; decodes once, to the text &#38;, and not on to a second ampersand.
    EXPECT_EQ(reader.attributeMap["twice"], "&#38;");
    EXPECT_EQ(reader.attributeMap["lt"], "<>\"");
    EXPECT_EQ(reader.attributeMap["empty"], "");

    ColumnMap untouched = {{"k", "v"}};
    // A null attribute list leaves the map as it was.
    reader.attributes(untouched, nullptr);
    EXPECT_EQ(untouched.size(), 1u);
}

// Hands the sub-tree under /outer/inner to a recording child.
class ParentReader : public SaxReader {
public:
    // forwardStart runs first, so while a child is set every start goes to it. The child is set
    // only after /outer/inner has been pushed, so it never sees inner itself and its paths start
    // at /x.
    void startElement(const char* name, AttributeList list) override {
        pushPath(name);
        if (forwardStart(name, list)) {
            return;
        }
        if (pathIs("/outer/inner")) {
            setChild(std::make_unique<RecordingReader>());
        }
    }
    void endElement(const char* name) override {
        // The inner end is handled before any forwarding, so the child never sees it. The
        // static_cast holds because only RecordingReader children are ever set.
        if (pathIs("/outer/inner")) {
            childEvents = static_cast<RecordingReader*>(child())->events;
            takeChild();
        } else if (pathIs("/outer")) {
            outerText = text();
        } else {
            forwardEnd(name);
        }
        popPath();
    }
    Events childEvents;
    std::string outerText;
};

TEST(SaxReaderTest, AChildReaderSeesItsSubTreeOnly) {
    ParentReader reader;
    reader.parseString("<outer>before<inner>t1<x>t2</x>t3</inner>after</outer>");
    EXPECT_EQ(reader.childEvents, (Events{"+/x", "-/x=t2"}));
    EXPECT_EQ(reader.outerText, "after");
    // A document cut inside the child's sub-tree leaves the child to its parent's destructor.
    ParentReader cut;
    cut.parseString("<outer><inner><x>");
}

}  // namespace
