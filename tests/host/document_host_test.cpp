// The document host against the recording fake: file URLs, resource mapping, the opening
// chain, reports to the trace log, render-error notices, the error list and destruction.

#include "host/document_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dib_surface.h"
#include "host/file_url.h"
#include "host/render_error_notice.h"
#include "tests/host/fake_engine.h"
#include "tests/host/notice_window.h"
#include "tests/host/trace_capture.h"

namespace {

using hosttest::FakeEngine;
using hosttest::StreamScenario;
using ::testing::ElementsAre;

TEST(FileUrlTest, BuildsTheDevicePartitionsUrls) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"x:\\a b+c%", "file:///x:/a+b%2Bc%25"},
        {"/home/u/Books/9780000000001.epub", "file:///home/u/Books/9780000000001.epub"},
        {"\\\\server\\share\\a", "file://server/share/a"},
        {"\\Program Files\\x", "file:////Program+Files/x"},
        {"relative/name.css", "file:///relative/name.css"},
        {"a\\b", "file://a/b"},  // a second character '\' counts as a drive-less root
        {"/caf\xC3\xA9\t\x7F~", "file:///caf%C3%A9%09%7F~"},
        {"", "file:///"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(emh::pathToFileUrl(item.path).str(), item.url) << item.path;
    }
}

class DocumentHostTest : public ::testing::Test {
protected:
    // The trace capture is cleared for each test, so TraceLines shows only what this test's hosts
    // wrote.
    DocumentHostTest() { hosttest::ClearTrace(); }

    // The URL the partition was asked for when the host resolved `url`, or "" when it was not.
    std::string PartitionUrlFor(emh::Host& host, const std::string& url) {
        // Only calls made from this point on are searched, so earlier lookups on the same engine
        // cannot match.
        const std::size_t mark = engine_.log.calls.size();
        EngineStream* stream = host.getResourceStream(EngineString(url), 0);
        if (stream) {
            // Streams the host returns are released here, so the fake's live-object count can drop
            // back to zero.
            stream->release();
        }
        for (const std::string& call : engine_.log.since(mark)) {
            if (call.rfind("findPartitionForURL(", 0) == 0) {
                // 20 is the length of "findPartitionForURL(", and the extra 1 drops the closing
                // parenthesis, leaving only the URL.
                return call.substr(20, call.size() - 21);
            }
        }
        return "";
    }

    FakeEngine engine_;
};

TEST_F(DocumentHostTest, MapsResourceUrls) {
    emh::Host host("file:///books/a.epub");
    // Before any folder is set, "res:///" is not mapped at all.
    EXPECT_EQ(PartitionUrlFor(host, "res:///userStyle.css"), "res:///userStyle.css");

    host.setResourceFolder("/home/u/Books/", nullptr);
    const std::string longName(1024 - 7, 'n');
    struct Case {
        std::string url;
        std::string partitionUrl;
    };
    const Case cases[] = {
        {"res:///userStyle.css", "file:///home/u/Books/userStyle.css"},
        {"res:///sub dir/a+b.css", "file:///home/u/Books/sub+dir/a%2Bb.css"},
        {"res:///" + longName.substr(1), "file:///home/u/Books/" + longName.substr(1)},
        {"res:///" + longName, "res:///" + longName},  // 1024 bytes: unchanged
        {"builtin://x", "builtin://x"},
        {"Data:text/plain,x", "Data:text/plain,x"},  // "data:" is compared case-sensitively
        {"file:///books/a.epub", "file:///books/a.epub"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(PartitionUrlFor(host, item.url), item.partitionUrl) << item.url.substr(0, 40);
    }

    host.clearResourceFolder(nullptr);
    EXPECT_FALSE(host.resourceFolder().isNull());
    EXPECT_EQ(PartitionUrlFor(host, "res:///userStyle.css"), "file:///userStyle.css");
    // Every stream the lookups opened has been released, so the fake holds no live objects.
    EXPECT_EQ(engine_.log.liveObjects, 0);
}

TEST_F(DocumentHostTest, DataUrlsAndTheBuiltInDocumentNeedNoPartition) {
    emh::Host host("file:///books/a.epub");
    std::size_t mark = engine_.log.calls.size();
    EngineStream* data = host.getResourceStream("data:text/css,p{}", 5);
    ASSERT_NE(data, nullptr);
    data->release();
    EXPECT_THAT(engine_.log.since(mark),
                ElementsAre("createDataURLStream(data:text/css,p{},null,0)", "release(stream)"));

    mark = engine_.log.calls.size();
    EngineStream* builtin = host.getResourceStream("builtin://", 0);
    ASSERT_NE(builtin, nullptr);
    const std::string document = engine_.lastStream->contents();
    builtin->release();
    EXPECT_EQ(engine_.log.since(mark).front(), "createMemoryStream(application/xhtml+xml,null,0)");
    EXPECT_NE(document.find("<html xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    EXPECT_NE(document.find("<body><h1>Dummy document</h1></body>"), std::string::npos);

    EXPECT_EQ(host.getResourceStream("builtin:///", 0), nullptr);  // no partition for it
}

// openStream looks up the partition, opens the stream, becomes its client and asks for properties.
// The document is created inside that answer. The host then detaches from the stream and releases
// it, and only after that sets the URL and creates a renderer.
TEST_F(DocumentHostTest, OpensTheDocumentFromInsideTheStreamsAnswer) {
    engine_.files["file:///books/a.epub"] = StreamScenario{"application/epub+zip", ""};
    {
        emh::Host host("file:///books/a.epub");
        host.openStream();
        EXPECT_THAT(engine_.log.calls,
                    ElementsAre("findPartitionForURL(file:///books/a.epub)",
                                "openStream(file:///books/a.epub,null,0)", "setClient(host)",
                                "requestProperties", "createDocumentForType(application/epub+zip)",
                                "setClient(null)", "release(stream)",
                                "setURL(file:///books/a.epub)", "createRenderer"));
        EXPECT_TRUE(host.loaded());
        EXPECT_NE(host.renderer(), nullptr);
        EXPECT_EQ(host.mimeType().str(), "application/epub+zip");
        EXPECT_EQ(host.getScreenResolution(), 96.0);
        EXPECT_EQ(host.getInterfaceVersion(), 1);
        EXPECT_EQ(host.findInterface("anything"), nullptr);
        EXPECT_TRUE(host.mayContinueProcessing(dpdoc::PK_LAYOUT));
    }
    // Only the last two calls are checked: destroying the host releases the renderer and then the
    // document.
    const auto& calls = engine_.log.calls;
    EXPECT_THAT(std::vector<std::string>(calls.end() - 2, calls.end()),
                ElementsAre("release(renderer)", "release(document)"));
    EXPECT_EQ(engine_.log.liveObjects, 0);
    EXPECT_EQ(hosttest::TraceLines(), std::vector<std::string>{"emh::Host::~Host()"});
}

// A missing file reports only an error: the stream keeps the host as its client until the
// host goes, which must detach and release it.
TEST_F(DocumentHostTest, AStreamWithoutContentTypeIsReleasedWithTheHost) {
    {
        // No content type arrives, so no document is made, and the stream stays held with the host
        // as its client.
        emh::Host host("file:///books/missing.epub");
        host.openStream();
        EXPECT_EQ(host.document(), nullptr);
        EXPECT_EQ(engine_.log.liveObjects, 1);  // the stream, still held
    }
    const auto& calls = engine_.log.calls;
    // The host detaches itself as the stream's client before releasing the stream.
    EXPECT_THAT(std::vector<std::string>(calls.end() - 2, calls.end()),
                ElementsAre("setClient(null)", "release(stream)"));
    EXPECT_EQ(engine_.log.liveObjects, 0);
    EXPECT_THAT(hosttest::TraceLines(),
                ElementsAre("emh::Host::reportError E_IO_FILE_NOT_FOUND file:///books/missing.epub",
                            "emh::Host::~Host()"));
}

// A final load state of 2 marks the document loaded. A final state of 3 traces "state ==
// dpdoc::LS_ERROR" and leaves it not loaded. Either report leads to a renderer request, while no
// report at all leaves both undone.
TEST_F(DocumentHostTest, LoadStatesDecideLoadedAndTheRenderer) {
    struct Case {
        const char* name;
        std::vector<int> states;
        bool loaded;
        bool rendererAsked;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"complete", {1, 2}, true, true, {}},
        {"error", {1, 3}, false, true, {"state == dpdoc::LS_ERROR"}},
        {"no report", {}, false, false, {}},
    };
    for (const Case& item : cases) {
        // Each case gets its own fake engine and a cleared trace, so calls and lines from earlier
        // cases do not mix in.
        FakeEngine engine;
        engine.files["file:///a.epub"] = StreamScenario{"application/epub+zip", ""};
        engine.document.loadStates = item.states;
        hosttest::ClearTrace();
        emh::Host host("file:///a.epub");
        host.openStream();
        EXPECT_EQ(host.loaded(), item.loaded) << item.name;
        EXPECT_EQ(engine.log.contains("createRenderer"), item.rendererAsked) << item.name;
        EXPECT_EQ(hosttest::TraceLines(), item.trace) << item.name;
    }
}

// reportError and reportDocumentError trace the method name followed by the message, while
// reportErrorListChange, with no document open, traces only its signature.
TEST_F(DocumentHostTest, ReportsReachTheTraceLog) {
    emh::Host host("file:///a.epub");
    host.reportError("E_IO one");
    host.reportDocumentError("W_PKG_BKMK_INVALID file:///a.epub x");
    host.reportErrorListChange();
    EXPECT_THAT(hosttest::TraceLines(),
                ElementsAre("emh::Host::reportError E_IO one",
                            "emh::Host::reportDocumentError W_PKG_BKMK_INVALID file:///a.epub x",
                            "void emh::Host::reportErrorListChange()"));
}

// Every render error is traced, but only the first one posts a notice to the window. That one
// notice is spent even when no window is known yet, so a window set afterwards receives nothing.
TEST_F(DocumentHostTest, OneRenderErrorNoticePerDocument) {
    hosttest::NoticeWindow reader;
    {
        emh::Host host("file:///a.epub");
        host.setResourceFolder("/b/", reader.hwnd());
        EXPECT_EQ(host.notifyWindow(), reader.hwnd());
        host.reportRenderError("E_RENDER_SURFACE one");
        host.reportRenderError("E_RENDER_SURFACE two");
    }
    EXPECT_EQ(reader.TakeNotices(), 1);
    EXPECT_THAT(hosttest::TraceLines(),
                ElementsAre("state == dpdoc::LS_ERROR file:///a.epub E_RENDER_SURFACE one",
                            "state == dpdoc::LS_ERROR file:///a.epub E_RENDER_SURFACE two",
                            "emh::Host::~Host()"));

    // Before the folder step no window is known: the one notice is spent all the same.
    emh::Host early("file:///b.epub");
    early.reportRenderError("E");
    // clearResourceFolder sets the notice window in the same way setResourceFolder does.
    early.clearResourceFolder(reader.hwnd());
    EXPECT_EQ(early.notifyWindow(), reader.hwnd());
    early.reportRenderError("E");
    EXPECT_EQ(reader.TakeNotices(), 0);
}

// getErrorList is asked only after the document reports a change. The entries are then traced
// after the signature line in plain string order: "E_a", "E_a first", "W_a", "W_b second".
TEST_F(DocumentHostTest, TheErrorListIsLoggedSortedOnlyAfterAChange) {
    for (bool changed : {false, true}) {
        FakeEngine engine;
        engine.files["file:///a.epub"] = StreamScenario{"application/epub+zip", ""};
        engine.document.errors = {"W_b second", "E_a first", "W_a", "E_a"};
        engine.document.reportErrorListChange = changed;
        hosttest::ClearTrace();
        {
            emh::Host host("file:///a.epub");
            host.openStream();
        }
        if (changed) {
            EXPECT_THAT(hosttest::TraceLines(),
                        ElementsAre("void emh::Host::reportErrorListChange()", "E_a", "E_a first",
                                    "W_a", "W_b second", "emh::Host::~Host()"));
        } else {
            EXPECT_FALSE(engine.log.contains("getErrorList"));
        }
        // Both paths release every object the engine handed out.
        EXPECT_EQ(engine.log.liveObjects, 0) << changed;
    }
}

// paint reads the navigation matrix and resets it to identity with zero offsets only when it
// differs, then paints the surface at its full size.
TEST_F(DocumentHostTest, PaintResetsTheNavigationMatrixOnlyWhenNeeded) {
    engine_.files["file:///a.epub"] = StreamScenario{"application/epub+zip", ""};
    emh::Host host("file:///a.epub");
    host.openStream();
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(48, 80));

    std::size_t mark = engine_.log.calls.size();
    host.paint(surface);
    EXPECT_THAT(engine_.log.since(mark), ElementsAre("getNavigationMatrix", "paint(0,0,48,80)"));

    // The -800 offset makes the matrix differ, so the next paint must reset it first.
    engine_.renderer.navigationMatrix = EngineMatrix{1, 0, 0, 1, 0, -800};
    mark = engine_.log.calls.size();
    host.paint(surface);
    EXPECT_THAT(engine_.log.since(mark),
                ElementsAre("getNavigationMatrix", "setNavigationMatrix([1 0 0 1 0 0],0)",
                            "paint(0,0,48,80)"));
}

// When the document gives no renderer, paint makes no engine call at all, while the document
// itself still exists.
TEST_F(DocumentHostTest, PaintWithoutRendererDoesNothing) {
    engine_.files["file:///a.epub"] = StreamScenario{"application/epub+zip", ""};
    engine_.document.renderer = false;
    emh::Host host("file:///a.epub");
    host.openStream();
    ASSERT_NE(host.document(), nullptr);
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(8, 8));
    const std::size_t mark = engine_.log.calls.size();
    host.paint(surface);
    EXPECT_TRUE(engine_.log.since(mark).empty());
}

}  // namespace
