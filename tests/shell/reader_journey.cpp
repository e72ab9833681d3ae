/*
 * Gives reader tests their steps through the running program: a book file and its store rows are
 * placed, the book is opened the way a library row's tap opens it, and the reader view's state is
 * read back. Opening, leaving and counting down end by pumping messages until a condition holds,
 * so the view a test looks at has settled. Page and PageCount expect the reader to be the current
 * view.
 */
#include "tests/shell/reader_journey.h"

#include "platform/base/event.h"
#include "platform/base/files.h"
#include "platform/win/system.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "store/contributor.h"
#include "store/database.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/statement.h"
#include "tests/engine/epub_builder.h"

namespace shelltest {

void ReaderJourney::Start() {
    StartProgram();
    PassSplash();
    ASSERT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

void ReaderJourney::PlaceBook(const std::string& epub, const std::string& ean) {
    TQServer* server = TQServer::GetInstance();
    // The file is named after the EAN in the server's books folder and replaces any file already
    // there.
    ASSERT_TRUE(platform::WriteFileReplacing(server->GetBooksFolder() + "/" + ean + ".epub", epub));
    StandardProduct product(ean, {"Sea Stories"},
                            {std::make_shared<Contributor>("Jane", "Doe", "Author")},
                            "Harbour Press", "", nullptr, nullptr);
    auto item = std::make_unique<LockerItem>();
    item->setEan(ean);
    item->setDeliveryId("42");
    product.setLockerItem(std::move(item));
    // A nonzero result is taken as a stored row; the state below carries the same delivery id as
    // the locker item.
    ASSERT_NE(product.insert(), 0);
    ProductState state;
    state.setProductEan(ean);
    state.setDeliveryId("42");
    state.setLockerStatus(1);
    ASSERT_NE(state.insert(), 0);
}

std::string ReaderJourney::WordsBook(bool link) {
    using enginetest::Words;
    // The link paragraph comes before the words so it sits on the first screen; 2500 words in each
    // of the first two chapters make many pages.
    const std::string first =
        link ? "<p><a href=\"c3.xhtml\">" + Words(30, "link") + "</a></p>" : std::string();
    return enginetest::BuildBook({
        {"OEBPS/c1.xhtml", first + "<p>" + Words(2500, "a") + "</p>"},
        {"OEBPS/c2.xhtml", "<p>" + Words(2500, "b") + "</p>"},
        {"OEBPS/c3.xhtml", "<p>" + Words(400, "c") + "</p>"},
    });
}

void ReaderJourney::TapRow(const std::string& ean) {
    // The book to read is set before the switch is posted, so the reader view finds it as it
    // starts.
    AppState::GetInstance()->SetReadingEan(ean);
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_READER, 0);
}

void ReaderJourney::OpenBook(const std::string& ean) {
    TapRow(ean);
    ASSERT_TRUE(PumpUntil([this] { return PageShows(); }));
}

void ReaderJourney::LeaveReader() {
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_LIBRARY, 0);
    display().PumpUntilIdle();
    ASSERT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

CViewReader* ReaderJourney::Reader() {
    // Null while any other view is current, which is why PageShows checks it first.
    return Frame().GetViewId() == VIEW_READER ? static_cast<CViewReader*>(Frame().GetView())
                                              : nullptr;
}

bool ReaderJourney::PageShows() {
    CViewReader* reader = Reader();
    // The toolbar is hidden in full screen, so either state counts as the page showing.
    return reader && reader->IsDocumentOpen() && !reader->IsLoading() &&
           reader->Surface().bitmap() && reader->Toolbar().PagesKnown() &&
           (reader->IsFullScreen() || IsWindowVisible(reader->Toolbar()));
}

int ReaderJourney::Page() {
    // Dereferences Reader() unchecked, like PageCount.
    return Reader()->Wrapper().getCurrentPage();
}

int ReaderJourney::PageCount() {
    return Reader()->Wrapper().getPageCount();
}

std::string ReaderJourney::StoredPosition(const std::string& ean) {
    const auto state = ProductState::findByProductEan(ean);
    // Empty both when no state row exists and when the row has no position.
    return state ? state->readingPosition() : std::string();
}

int ReaderJourney::JournalRows() {
    std::unique_ptr<Statement> statement;
    if (Database::instance()->prepare("select count(*) from tq_client_sync_items", statement) !=
            RC_OK ||
        !statement->step()) {
        return -1;
    }
    // Failing to prepare or step gives -1, which no count can be.
    return static_cast<int>(statement->columnInt64(0));
}

void ReaderJourney::AwaitCountdown(int armsBefore) {
    ASSERT_TRUE(PumpUntil([&] {
        // Both are needed: a countdown armed after the input and not yet run out.
        return Reader() && Reader()->AutoHideArms() > armsBefore && Reader()->IsAutoHideArmed();
    }));
    // The countdown may have begun between two signals of one input (a key's press and its
    // release): one more signal, taken only once the input is all in, makes it begin again
    // now, with nothing left to take when the clock moves. The clock has not moved since the
    // input, so its time is the same.
    const int arms = Reader()->AutoHideArms();
    platform::Event::OpenNamed(platform::kActivityEventName).Set();
    ASSERT_TRUE(
        PumpUntil([&] { return Reader()->AutoHideArms() > arms && Reader()->IsAutoHideArmed(); }));
}

}  // namespace shelltest
