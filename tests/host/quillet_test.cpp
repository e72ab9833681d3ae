// The engine wrapper against the recording fake: start-up, the opening and its failures, the
// renderer's set-up, viewport cache, font sizes, pages, bookmarks, links and painting.

#include "host/quillet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/dib_surface.h"
#include "host/document_host.h"
#include "tests/host/fake_engine.h"
#include "tests/host/trace_capture.h"

namespace {

using hosttest::FakeBox;
using hosttest::FakeEngine;
using hosttest::FakeLink;
using hosttest::StreamScenario;
using ::testing::ElementsAre;

// kBook is what openFile is given; kBookUrl is the key the fake serves its files under and what
// fileUrl() must return after opening, so both have to name the same file.
constexpr const char* kBook = "/books/a.epub";
constexpr const char* kBookUrl = "file:///books/a.epub";

// Constructing two wrappers records the start-up sequence at most once. An earlier test in the
// same process may already have started the engine, so the expected log is chosen by what
// engineStarted() said before.
TEST(QuilletStartTest, StartsTheEngineOncePerProcess) {
    FakeEngine engine;
    const bool startedBefore = emh::Quillet::engineStarted();
    { emh::Quillet first; }
    { emh::Quillet second; }
    // The seven calls start-up makes, in the order the fake records them.
    const std::vector<std::string> startUp = {"startEnginePlatform(-1)",
                                              "setEngineVersionInfo(product,Vellingast)",
                                              "setEngineVersionInfo(clientVersion,zAdezAzuded)",
                                              "setEngineVersionInfo(jpeg,62)",
                                              "registerDeviceProvider",
                                              "registerRemovablePartitions",
                                              "registerDocumentProviders"};
    EXPECT_EQ(engine.log.calls, startedBefore ? std::vector<std::string>{} : startUp);
    EXPECT_TRUE(emh::Quillet::engineStarted());

    // initEngine itself has no once-only guard: called directly, after start-up, it records the
    // whole sequence again.
    engine.log.calls.clear();
    emh::Quillet::initEngine();
    EXPECT_EQ(engine.log.calls, startUp);
}

// Each test gets its own fake serving one EPUB at kBookUrl, plus an unopened wrapper. Members are
// built in declaration order and destroyed in reverse, so the fake exists before the wrapper and
// outlives it. mark_ is an index into the call log, and Calls() returns only what was logged after
// the last Mark().
class QuilletTest : public ::testing::Test {
protected:
    QuilletTest() {
        // The entry gives the book a content type; the failure case that clears files shows that a
        // missing entry is reported as file not found. ClearTrace makes TraceLines hold only this
        // test's lines.
        engine_.files[kBookUrl] = StreamScenario{"application/epub+zip", ""};
        hosttest::ClearTrace();
    }

    // Opens the book and forgets the calls made so far.
    void Open() {
        ASSERT_TRUE(wrapper_.openFile(kBook));
        Mark();
    }
    void Mark() { mark_ = engine_.log.calls.size(); }
    std::vector<std::string> Calls() const { return engine_.log.since(mark_); }

    FakeEngine engine_;
    emh::Quillet wrapper_;
    std::size_t mark_ = 0;
};

// Only the calls after createRenderer are checked, and in order: mode 0, font size 19, no print
// flag, zero margins, then identity base and navigation matrices.
TEST_F(QuilletTest, OpeningSetsUpTheRendererInOrder) {
    Mark();
    ASSERT_TRUE(wrapper_.openFile(kBook));
    const std::vector<std::string> calls = Calls();
    const auto created = std::find(calls.begin(), calls.end(), "createRenderer");
    ASSERT_NE(created, calls.end());
    EXPECT_THAT(
        std::vector<std::string>(created + 1, calls.end()),
        ElementsAre("setMode(0)", "setFontSize(19)", "setPrintFlag(false)", "setMargins(0,0,0,0)",
                    "setBaseMatrix([1 0 0 1 0 0])", "setNavigationMatrix([1 0 0 1 0 0],0)"));
    EXPECT_EQ(wrapper_.fileUrl().str(), kBookUrl);
    EXPECT_THAT(hosttest::TraceLines(), ElementsAre("emh::Quillet::openFile /books/a.epub",
                                                    "emh::Quillet::openFile exit true"));
}

// Each case breaks one step of opening. Every case must answer false, never reach setMode, and
// leave exactly the listed trace lines. The host stays non-null after the failure until close().
TEST_F(QuilletTest, EveryFailedOpeningAnswersFalseWithoutSettingUpARenderer) {
    struct Case {
        const char* name;
        std::function<void(FakeEngine&)> arrange;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"missing file (no Content-Type)",
         [](FakeEngine& e) { e.files.clear(); },
         {"emh::Quillet::openFile /books/a.epub",
          "emh::Host::reportError E_IO_FILE_NOT_FOUND file:///books/a.epub"}},
        {"no partition",
         [](FakeEngine& e) { e.partitionRoot = "none:"; },
         {"emh::Quillet::openFile /books/a.epub"}},
        {"unknown type",
         [](FakeEngine& e) { e.acceptedType = "application/pdf"; },
         {"emh::Quillet::openFile /books/a.epub"}},
        {"load error",
         [](FakeEngine& e) {
             // This load-state sequence drives the wrapper into the branch that traces "state ==
             // dpdoc::LS_ERROR".
             e.document.loadStates = {1, 3};
         },
         {"emh::Quillet::openFile /books/a.epub", "state == dpdoc::LS_ERROR"}},
        {"no load state",
         [](FakeEngine& e) { e.document.loadStates = {}; },
         {"emh::Quillet::openFile /books/a.epub"}},
        {"no renderer",
         [](FakeEngine& e) { e.document.renderer = false; },
         {"emh::Quillet::openFile /books/a.epub"}},
    };
    // Each case builds a fresh fake, so no case's arrangement carries over into the next. The
    // inner scope destroys the wrapper before liveObjects is checked, and 0 there means everything
    // the fake handed out was released.
    for (const Case& item : cases) {
        FakeEngine engine;
        engine.files[kBookUrl] = StreamScenario{"application/epub+zip", ""};
        item.arrange(engine);
        hosttest::ClearTrace();
        {
            emh::Quillet wrapper;
            EXPECT_FALSE(wrapper.openFile(kBook)) << item.name;
            EXPECT_FALSE(engine.log.contains("setMode(0)")) << item.name;
            EXPECT_EQ(hosttest::TraceLines(), item.trace) << item.name;
            EXPECT_NE(wrapper.host(), nullptr) << item.name;  // kept until the next opening
            wrapper.close();
            EXPECT_EQ(wrapper.host(), nullptr) << item.name;
        }
        EXPECT_EQ(engine.log.liveObjects, 0) << item.name;
    }
}

// A reopen after a sync can fail while the reader's surface survives: every call that would
// reach the renderer must do nothing.
TEST_F(QuilletTest, AFailedReopenLeavesNothingToCall) {
    // After a good open, a reopen without a renderer fails, yet the host still holds a document.
    // Each call after Mark must log nothing, and each getter must give 0, false, an empty string
    // or a null folder.
    Open();
    engine_.document.renderer = false;
    EXPECT_FALSE(wrapper_.openFile(kBook));
    ASSERT_NE(wrapper_.host()->document(), nullptr);
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(16, 16));
    Mark();
    wrapper_.paint(surface);
    wrapper_.setViewport(480, 800);
    wrapper_.setFontSizeIndex(2);
    wrapper_.goToPage(1);
    wrapper_.goToBookmark("OEBPS/c1.xhtml");
    wrapper_.applyUserStyleSheet(nullptr);
    EXPECT_EQ(wrapper_.getCurrentPage(), 0);
    EXPECT_FALSE(wrapper_.nextScreen());
    EXPECT_FALSE(wrapper_.previousScreen());
    EXPECT_FALSE(wrapper_.followLinkAt(10, 10));
    EXPECT_EQ(wrapper_.getBookmark(), "");
    EXPECT_TRUE(wrapper_.host()->resourceFolder().isNull());
    EXPECT_THAT(Calls(), ElementsAre());
}

// setViewport forwards only a size that differs from the last one sent: the repeat of 480x800 is
// dropped. Reopening forgets the cached size, so 800x480 is sent again.
TEST_F(QuilletTest, TheViewportIsSetOncePerSizeAndAgainAfterReopening) {
    Open();
    wrapper_.setViewport(480, 800);
    wrapper_.setViewport(480, 800);
    wrapper_.setViewport(800, 480);
    EXPECT_THAT(Calls(), ElementsAre("setViewport(480,800,true)", "setViewport(800,480,true)"));
    Open();
    wrapper_.setViewport(800, 480);
    EXPECT_THAT(Calls(), ElementsAre("setViewport(800,480,true)"));
}

// Indices 0 to 5 map to 16, 20, 24, 28, 31 and 34. Out-of-range indices, here -1 and 6, fall back
// to 20, the same as index 1.
TEST_F(QuilletTest, FontSizeIndexTable) {
    Open();
    for (int index : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        wrapper_.setFontSizeIndex(index);
    }
    EXPECT_THAT(Calls(), ElementsAre("setFontSize(20)", "setFontSize(16)", "setFontSize(20)",
                                     "setFontSize(24)", "setFontSize(28)", "setFontSize(31)",
                                     "setFontSize(34)", "setFontSize(20)"));
}

// Before any opening, both getters answer 0. With no current page the wrapper answers 1. A
// position of 4.7 comes out as 5 while a count of 2.9 comes out as 2, so the two values are not
// converted the same way. Two live objects means the queries kept nothing.
TEST_F(QuilletTest, PageNumbers) {
    EXPECT_EQ(wrapper_.getCurrentPage(), 0);
    EXPECT_EQ(wrapper_.getPageCount(), 0);
    Open();
    engine_.renderer.currentPage.reset();
    EXPECT_EQ(wrapper_.getCurrentPage(), 1);
    engine_.renderer.currentPage = 4.7;
    EXPECT_EQ(wrapper_.getCurrentPage(), 5);
    engine_.document.pageCount = 2.9;
    EXPECT_EQ(wrapper_.getPageCount(), 2);
    EXPECT_EQ(engine_.log.liveObjects, 2);  // document and renderer only

    Mark();
    wrapper_.goToPage(2);
    // For page 2 the location is looked up, navigated to and then released. Page 3 yields no
    // location, so neither navigation nor release follows.
    wrapper_.goToPage(3);  // past the end
    EXPECT_THAT(Calls(), ElementsAre("getLocationFromPagePosition(2)", "navigateToLocation(page2)",
                                     "release(page2)", "getLocationFromPagePosition(3)"));
}

// Each answer is the fake renderer's own flag, passed through unchanged.
TEST_F(QuilletTest, ScreensAnswerWhetherThePositionChanged) {
    Open();
    EXPECT_TRUE(wrapper_.nextScreen());
    engine_.renderer.nextScreen = false;
    EXPECT_FALSE(wrapper_.nextScreen());
    EXPECT_FALSE(wrapper_.previousScreen());
}

// With a current page, the wrapper returns the renderer's bookmark as it is; without one, it
// returns an empty string.
TEST_F(QuilletTest, Bookmarks) {
    EXPECT_EQ(wrapper_.getBookmark(), "");
    Open();
    engine_.renderer.currentPage = 1;
    engine_.renderer.currentBookmark = "OEBPS/c1.xhtml#point(/1/4/2:5)";
    EXPECT_EQ(wrapper_.getBookmark(), "OEBPS/c1.xhtml#point(/1/4/2:5)");
    engine_.renderer.currentPage.reset();
    EXPECT_EQ(wrapper_.getBookmark(), "");

    engine_.document.bookmarks["OEBPS/c2.xhtml"] = "chapter2";
    Mark();
    wrapper_.goToBookmark("");  // a book never read: its beginning, without a warning
    wrapper_.goToBookmark(nullptr);
    wrapper_.goToBookmark("OEBPS/c2.xhtml");
    // An empty bookmark and a null bookmark make no engine calls at all. A known bookmark is
    // looked up, navigated to and its location released. An unknown one stops after the lookup.
    wrapper_.goToBookmark("OEBPS/none.xhtml");
    EXPECT_THAT(Calls(), ElementsAre("getLocationFromBookmark(OEBPS/c2.xhtml)",
                                     "navigateToLocation(chapter2)", "release(chapter2)",
                                     "getLocationFromBookmark(OEBPS/none.xhtml)"));
}

// The box is truncated to (10,20)-(50,30), and a hit needs 10<x<50 and 20<y<30. So (11,21) and
// (49,29) hit, while points on any edge, such as x=10 or y=30, miss.
TEST_F(QuilletTest, LinkHitsAreStrictlyInsideTheTruncatedBox) {
    Open();
    // Truncated: (10, 20) to (50, 30).
    engine_.renderer.links = {FakeLink{{FakeBox{10.7, 20.2, 50.9, 30.8}}, "target"}};
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {{11, 21, true},  {49, 29, true},  {10, 25, false}, {50, 25, false},
                          {30, 20, false}, {30, 30, false}, {9, 25, false},  {51, 25, false}};
    for (const Case& item : cases) {
        Mark();
        EXPECT_EQ(wrapper_.followLinkAt(item.x, item.y), item.hit) << item.x << "," << item.y;
        EXPECT_EQ(engine_.log.contains("navigateToLocation(target)"), item.hit);
        // Cutting the log back to the mark keeps one case's navigation from being counted by the
        // next case's contains().
        engine_.log.calls.resize(mark_);
        EXPECT_EQ(engine_.log.liveObjects, 2) << item.x << "," << item.y;
    }
}

// (30,30) misses the first link's only box and the first box of the second link, and lies in its
// second box (20..40). Each link is read with its own getLinkCount, getLinkInfo and createRange.
// The range, both ends, and any target not followed are released, and the search stops at the
// first hit.
TEST_F(QuilletTest, FollowingALinkReleasesEverythingTheEngineHandedOut) {
    Open();
    engine_.renderer.links = {FakeLink{{FakeBox{0, 0, 10, 10}}, "first"},
                              FakeLink{{FakeBox{0, 0, 5, 5}, FakeBox{20, 20, 40, 40}}, "second"}};
    EXPECT_TRUE(wrapper_.followLinkAt(30, 30));
    EXPECT_THAT(Calls(),
                ElementsAre("getLinkCount", "hitTest(30,30,6)", "release(hit)", "getLinkCount",
                            "getLinkInfo(0)", "createRange(link0.begin)", "release(range0)",
                            "release(link0.begin)", "release(link0.end)", "release(first)",
                            "getLinkCount", "getLinkInfo(1)", "createRange(link1.begin)",
                            "release(range1)", "release(link1.begin)", "release(link1.end)",
                            "navigateToLocation(second)", "release(second)"));
    EXPECT_EQ(engine_.log.liveObjects, 2);
}

// A link out of the book has no target: a tap on it is not followed, and nothing leaks.
TEST_F(QuilletTest, ALinkWithoutTargetIsNotFollowed) {
    // The wrapper answers false without navigating and without leaking.
    Open();
    engine_.renderer.links = {FakeLink{{FakeBox{0, 0, 100, 100}}, std::nullopt}};
    EXPECT_FALSE(wrapper_.followLinkAt(50, 50));
    EXPECT_FALSE(engine_.log.contains("navigateToLocation(null)"));
    EXPECT_EQ(engine_.log.liveObjects, 2);
}

TEST_F(QuilletTest, NoLinkOrNoHitAnswersFalse) {
    Open();
    // On a screen with no links, only getLinkCount is logged; no hit test follows.
    EXPECT_FALSE(wrapper_.followLinkAt(5, 5));
    EXPECT_THAT(Calls(), ElementsAre("getLinkCount"));  // no hit test on a screen without links

    engine_.renderer.links = {FakeLink{{FakeBox{0, 0, 100, 100}}, "target"}};
    // A hit result of 0, or of 1 without a location, ends the search before any link's info is
    // read.
    for (auto [result, location] : {std::pair{0, true}, std::pair{1, false}}) {
        engine_.renderer.hitResult = result;
        engine_.renderer.hitGivesLocation = location;
        Mark();
        EXPECT_FALSE(wrapper_.followLinkAt(5, 5));
        EXPECT_FALSE(engine_.log.contains("getLinkInfo(0)"));
    }
    EXPECT_EQ(engine_.log.liveObjects, 2);
}

// The fake throws from paint; the wrapper must swallow it. The calls show that the navigation
// matrix is read first and the paint covers the whole 480x800 surface, which is locked around the
// call.
TEST_F(QuilletTest, APaintThatThrowsEndsSilently) {
    Open();
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(480, 800));
    engine_.renderer.paintThrows = true;
    surface.lock();
    EXPECT_NO_THROW(wrapper_.paint(surface));
    surface.unlock();
    EXPECT_THAT(Calls(), ElementsAre("getNavigationMatrix", "paint(0,0,480,800)"));
}

}  // namespace
