#include <gtest/gtest.h>

#include "controls/res_string.h"
#include "controls/scaling.h"
#include "host/reader_settings.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/resource_ids.h"
#include "tests/shell/reader_journey.h"

namespace shelltest {
namespace {

class ReaderView : public ReaderJourney {
protected:
    void SetUp() override {
        ReaderJourney::SetUp();
        Start();
        PlaceBook(WordsBook());
    }
    void TearDown() override {
        SnapshotOnFailure(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ReaderJourney::TearDown();
    }
};

TEST_F(ReaderView, ARowTapOpensTheBookWithItsWaitingTextThenThePageAndTheToolbar) {
    TapRow();
    // The switch and the view's start, without the load's answer: the waiting text shows.
    MSG msg;
    while (!(Reader() && Reader()->IsLoading()) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
    ASSERT_NE(Reader(), nullptr);
    EXPECT_EQ(Reader()->MessageText(), std::wstring(CResString(IDS_READER_LOADING)));
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
    EXPECT_EQ(Reader()->Toolbar().GetTitle(), L"Sea Stories");
    EXPECT_EQ(Reader()->Toolbar().GetAuthor(), L"by Jane Doe");
    EXPECT_GT(PageCount(), 5);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(Reader()->Toolbar().PageText(), L"page 1 of " + std::to_wstring(PageCount()));
    EXPECT_FALSE(Frame().IsFullScreen());
}

}  // namespace
}  // namespace shelltest
