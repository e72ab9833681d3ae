/*
 * Tests CBookHeader and the list-row drawing helpers on the fixture's headless screen and graphics
 * module. SetUp opens a database in the test's data home so that stored products can be found by
 * SetProduct and RefreshState. It also installs a fake IBookFileStates as the header's static
 * source of truth, and TearDown removes it again. The fake decides whether a book file is queued
 * or present and records each EAN it is asked about. The cover test follows a cover from
 * placeholder, through the downloader's cache, to a WM_IMAGE_READY repaint. The list tests paint
 * into off-screen bitmaps and read pixels back.
 */
#include "controls/book_header.h"

#include <set>

#include "control_fixture.h"
#include "controls/list_item.h"
#include "server/image_downloader.h"
#include "store/database.h"
#include "tests/store/product_fixture.h"

namespace controltest {
namespace {

// The control id the header is created with; the tap test expects it in the low word of the
// WM_COMMAND wParam the parent records.
constexpr UINT kHeaderId = 9010;

// The session server's answers, set by the test; records the EANs asked about.
class FakeStates : public IBookFileStates {
public:
    // Every call is recorded, repeats included, so a test can check exactly which EANs the header
    // looked up; the answer is true only for EANs put in queued.
    bool IsDownloadingOrQueued(const std::string& ean) override {
        asked.push_back(ean);
        return queued.count(ean) > 0;
    }
    // Ignores the product and returns the single flag a test sets, so presence is the same for
    // every product.
    bool IsBookFilePresent(const Product*) override { return present; }
    std::set<std::string> queued;
    bool present = false;
    std::vector<std::string> asked;
};

class HeaderTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The database must be open before any product is stored or looked up, and the fake is
        // installed before any header exists so every header in the test asks it.
        ASSERT_EQ(Database::instance()->open(home_.file("TQ.db3")), RC_OK);
        CBookHeader::SetBookFileStates(&states_);
    }
    void TearDown() override {
        // Clears the static pointer before states_ is destroyed with the fixture, so no header
        // created later can reach the dead fake.
        CBookHeader::SetBookFileStates(nullptr);
        Database::instance()->close();
        Database::destroy();
        ControlTest::TearDown();
    }
    FakeStates states_;
};

TEST_F(HeaderTest, TheStateFollowsTheBookFilesDownloadAndPresence) {
    auto book = storetest::MakeBook("9780000000001", "Harbour Lights", {"Quill"});
    storetest::StoreBook(*book);
    struct Case {
        bool queued, present;
        CBookHeader::DownloadState state;
        UINT icon, text;
    };
    // Queued wins over present: with both true the state is still DOWNLOADING. ON_DEVICE needs
    // present and not queued, and neither flag gives MISSING. DOWNLOADING and MISSING share icon
    // 3018, the fixture's kStateColour picture, while ON_DEVICE uses 3031, its kOnDeviceColour
    // picture; the text ids are compared as given.
    const Case cases[] = {
        {true, false, CBookHeader::STATE_DOWNLOADING, 3018, 2085},
        {true, true, CBookHeader::STATE_DOWNLOADING, 3018, 2085},
        {false, true, CBookHeader::STATE_ON_DEVICE, 3031, 2106},
        {false, false, CBookHeader::STATE_MISSING, 3018, 2105},
    };
    // One header serves all four cases, so each RefreshState must replace the previous state
    // rather than build on it.
    CBookHeader header;
    for (const Case& c : cases) {
        // The set is replaced whole each round, so a queued EAN from an earlier case cannot
        // linger.
        states_.queued =
            c.queued ? std::set<std::string>{"9780000000001"} : std::set<std::string>{};
        states_.present = c.present;
        header.RefreshState("9780000000001");
        EXPECT_EQ(header.GetState(), c.state);
        EXPECT_EQ(header.GetStateIcon(), c.icon);
        EXPECT_EQ(CBookHeader::StateTextId(header.GetState()), c.text);
    }
}

TEST_F(HeaderTest, ASampleIsFollowedUnderItsBookFileEan) {
    auto sample = storetest::MakeBook("9780000000099", "Sample of Lights");
    auto item = std::make_unique<LockerItem>();
    // The product's own EAN 9780000000099 differs from its locker item's, so the lookup and the
    // state query below can only succeed through the locker EAN.
    item->setEan("9780000000002");  // the sample's file and its state are under this EAN
    item->setSample(true);
    sample->setLockerItem(std::move(item));
    sample->insert();
    ProductState state;
    // A state row stored under the locker EAN; the test expects insert to return a nonzero id.
    state.setProductEan("9780000000002");
    state.setLockerStatus(1);
    EXPECT_NE(state.insert(), 0);
    // Only the locker EAN is queued, so DOWNLOADING can come only from asking under it.
    states_.queued = {"9780000000002"};
    CBookHeader header;
    header.SetProduct("9780000000002");  // products are found by their locker EAN
    EXPECT_EQ(header.GetState(), CBookHeader::STATE_DOWNLOADING);
    // Exactly one query, and only with the locker EAN: the product's own EAN never reaches the
    // fake.
    EXPECT_EQ(states_.asked, std::vector<std::string>{"9780000000002"});
}

TEST_F(HeaderTest, SetProductFillsTheFieldsAndKeepsWhatTheProductLacks) {
    auto book = storetest::MakeBook("9780000000001", "Salt & Sea", {"Quill"});
    storetest::StoreBook(*book);
    // A product with one title, no contributors, empty strings and null pointers, used to show
    // which fields SetProduct leaves alone.
    auto bare =
        std::make_unique<StandardProduct>("9780000000003", std::vector<std::string>{"Second"},
                                          ContributorList{}, "", "", nullptr, nullptr);
    storetest::StoreBook(*bare);
    CBookHeader header;
    // An unknown EAN leaves every field as it was, here still empty.
    header.SetProduct("9780000000404");  // none: nothing changes
    EXPECT_EQ(header.GetTitle(), L"");
    header.SetProduct("9780000000001");
    // The ampersand comes back doubled, since a single & in drawn Windows text is taken as a
    // mnemonic prefix.
    EXPECT_EQ(header.GetTitle(), L"Salt && Sea");
    // Only the end of the author string is checked, so whatever the header puts before the name is
    // left free.
    EXPECT_TRUE(header.GetAuthor().ends_with(L"First Quill"));
    // The publisher comes from storetest::MakeBook, not from this call.
    EXPECT_EQ(header.GetPublisher(), L"Harbour Press");
    // The cover URL is built from the EAN with a _t.jpg suffix.
    EXPECT_EQ(header.GetCoverUrl(), L"http://img/9780000000001_t.jpg");
    header.SetProduct("9780000000003");
    // Only the title changes; the bare product has no author or publisher, so the previous book's
    // values stay.
    EXPECT_EQ(header.GetTitle(), L"Second");
    EXPECT_TRUE(header.GetAuthor().ends_with(L"First Quill"));
    EXPECT_EQ(header.GetPublisher(), L"Harbour Press");
}

TEST_F(HeaderTest, TheHeaderAsksForItsCoverUntilItArrivesAndReportsATapAtOnce) {
    auto book = storetest::MakeBook("9780000000001", "Harbour Lights", {"Quill"});
    storetest::StoreBook(*book);
    CBookHeader header;
    // Header spans x 0 to 480 and y 100 to 300 on the parent.
    header.Create(parent_, RECT{0, 100, 480, 300}, L"", WS_CHILD | WS_VISIBLE, 0, kHeaderId);
    header.SetProduct("9780000000001");
    // Pumping lets the header's queued messages run, so it has asked for its cover before the
    // checks.
    display_->PumpUntilIdle();
    EXPECT_FALSE(header.IsCoverLoaded());
    // Nothing downloads on its own, since RecordingJobs only records the queued job.
    const wchar_t* url = L"http://img/9780000000001_t.jpg";
    ImageDownloader& downloader = CoverImageManager::GetInstance()->Downloader();
    EXPECT_TRUE(downloader.IsQueued(url));
    // The header top is at 100, so screen (65, 198) is (65, 98) in the header, the middle of a 130
    // x 196 cover. Grey 127 is the fixture's half-alpha black PNG 3024 over white.
    EXPECT_EQ(Pixel(65, 198), RGB(127, 127, 127));  // the placeholder
    // The state picture sits at the text column's bottom, below the cover's right.
    EXPECT_EQ(header.GetStateRect().left, 130 + 10);
    // The state picture's bottom sits 10 pixels above the header's bottom at 300; this reads two
    // rows up inside the 32-high picture.
    EXPECT_EQ(Pixel(145, 300 - 10 - 2), kStateColour);

    // The downloader has the picture in the cache and tells the header.
    std::wstring path;
    // Writes a 130 x 196 blue PNG where the downloader would cache it, creating its folder first,
    // to stand in for the finished download.
    downloader.GetCachePath(&path, url);
    platform::CreateFolder(platform::WideToUtf8(path.substr(0, path.rfind(L'/'))));
    platform::WriteFileAtomically(platform::WideToUtf8(path), Picture(130, 196, RGB(0, 0, 255)));
    // Posted, not sent, so only the pump below delivers it to the header.
    PostMessage(header, WM_IMAGE_READY, 0, 0);
    display_->PumpUntilIdle();
    EXPECT_TRUE(header.IsCoverLoaded());
    EXPECT_EQ(Pixel(65, 198), RGB(0, 0, 255));

    // The tap lands right of the 130-wide cover; exactly one WM_COMMAND must follow, with the
    // header's id and notification code 0.
    display_->Tap(300, 150);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kHeaderId, 0));
}

// Records the last index and selection it was given, and marks one pixel one in from the row's
// corner so a test can see which origin the painter drew in.
class RowPainter : public IListItemPainter {
public:
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override {
        lastIndex = index;
        lastSelected = selected;
        SetPixel(dc, item.left + 1, item.top + 1, RGB(9, 9, 9));
    }
    int lastIndex = -1;
    bool lastSelected = false;
};

using ListTest = ControlTest;

TEST_F(ListTest, DrawListItemPlacesTheButtonsAndReportsThemRelativeToTheRow) {
    CBitmapBuffer canvas;
    ASSERT_TRUE(canvas.Create(480, 400, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    CBitmapBuffer cover;
    ASSERT_TRUE(cover.Create(96, 136, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    const RECT row{0, 200, 480, 340};
    // Both rects are preset to ones, so an output DrawListItem leaves untouched can be detected.
    RECT state{1, 1, 1, 1}, icon{1, 1, 1, 1};
    // With no cover, nothing is drawn and neither rect is written, even though a title and button
    // text are given.
    DrawListItem(canvas.m_hDC, row, nullptr, L"Title", nullptr, nullptr, L"Get", &state, &icon);
    EXPECT_EQ(state.left, 1);  // no cover: nothing at all
    EXPECT_EQ(GetPixel(canvas.m_hDC, 10, 270), RGB(255, 255, 255));

    DrawListItem(canvas.m_hDC, row, &cover, L"Harbour Lights", L"by Quill", L"Book", L"Get", &state,
                 &icon);
    // The row is 140 high and the cover 136, so (140 - 136) / 2 = 2 puts its top at 200 + 2 = 202.
    EXPECT_EQ(GetPixel(canvas.m_hDC, 4, 202), RGB(0, 0, 0));  // cover at ScaleX(2), centred
    // Chevron 20 x 32 at the right, less ScaleX(5); centred in the 140-pixel row.
    EXPECT_EQ(icon.left, 480 - 10 - 20);
    EXPECT_EQ(icon.top, (140 - 32) / 2);
    EXPECT_EQ(icon.bottom - icon.top, 32);
    // The returned rects are relative to the row, so screen y adds the row's top, 200.
    EXPECT_EQ(GetPixel(canvas.m_hDC, icon.left, 200 + icon.top), kRowChevronColour);
    // The download button at the text column's left, ScaleX(2) above the row's bottom.
    EXPECT_EQ(state.left, 12 + 96);
    EXPECT_EQ(state.bottom, 140 - 4);
    // 170 is the width of the state picture, PNG 3018.
    EXPECT_EQ(state.right - state.left, 170);
    EXPECT_EQ(GetPixel(canvas.m_hDC, state.left, 200 + state.top), kStateColour);

    RECT noState{1, 1, 1, 1};
    // With no button text, no state rect is written even though a cover is drawn.
    DrawListItem(canvas.m_hDC, row, &cover, L"Harbour Lights", nullptr, nullptr, nullptr, &noState,
                 &icon);
    EXPECT_EQ(noState.left, 1);
}

TEST_F(ListTest, ARowIsPaintedOnTheWindowColourWithASeparatorAtItsBottom) {
    CBitmapBuffer canvas;
    ASSERT_TRUE(canvas.Create(200, 300, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    RowPainter painter;
    // A row from y 100 to 170 on a black canvas, index 4, selected; both values must reach the
    // painter unchanged.
    DrawListRow(canvas.m_hDC, RECT{0, 100, 200, 170}, painter, 4, true);
    EXPECT_EQ(painter.lastIndex, 4);
    EXPECT_TRUE(painter.lastSelected);
    EXPECT_EQ(GetPixel(canvas.m_hDC, 1, 101), RGB(9, 9, 9));  // the painter's own coordinates
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 130), GetSysColor(COLOR_WINDOW));
    // The separator is on the row's last pixel row, 169, since the bottom edge at 170 is outside
    // the rect.
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 169), kListSeparatorColour);
    // Rows 99 and 170 stay black, so DrawListRow paints only inside its rect.
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 99), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 170), RGB(0, 0, 0));

    // The whole canvas is the client, and both row rects are the same single row; the areas above
    // and below are filled with the window colour, while the painter's pixel inside the row
    // survives.
    EraseAroundListRows(canvas.m_hDC, RECT{0, 0, 200, 300}, RECT{0, 100, 200, 170},
                        RECT{0, 100, 200, 170});
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 50), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetPixel(canvas.m_hDC, 50, 250), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetPixel(canvas.m_hDC, 1, 101), RGB(9, 9, 9));
}

}  // namespace
}  // namespace controltest
