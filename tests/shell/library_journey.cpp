/*
 * Helpers for LibraryJourney tests bring the program to a filled library, wait for the session
 * server and the frame to settle, and seed the product store and the Books folder. They find and
 * tap list rows through list-view messages and the headless display. The tap helpers convert list
 * client coordinates to screen coordinates and pump the display afterwards, so each returns with
 * its effects delivered. The other helpers reach the view through Library(), which ends the
 * calling test when the library view is not current.
 */
#include "tests/shell/library_journey.h"

#include <fstream>

#include "platform/base/paths.h"
#include "platform/shellui/list_view.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/busy_status.h"
#include "shell/main_frame.h"
#include "store/product.h"
#include "tests/server/standin_services.h"

namespace shelltest {

// Signing in before StartProgram lets the program start signed in. The wait needs all four
// conditions at once, so a library that is filled while a sync is still queued does not count.
void LibraryJourney::StartSignedIn() {
    SignInDemoAccount();
    StartProgram();
    PassSplash();
    ASSERT_TRUE(PumpUntil([this] {
        return Frame().GetViewId() == VIEW_LIBRARY && !TQServer::GetInstance()->IsSyncQueued() &&
               Frame().GetStatus() == BUSY_NONE && Library().Items().size() >= 4;
    })) << "the start-up synchronisation did not fill the library";
}

bool LibraryJourney::AwaitIdle() {
    // A request the worker has taken off the queue is no longer pending but still running (a
    // download is not yet "current" while its product is looked up).
    const bool idle = PumpUntil([this] {
        return !TQServer::GetInstance()->IsSyncQueued() && TQServer::GetInstance()->IsIdle() &&
               TQServer::GetInstance()->GetCurrentDownload().empty() &&
               Frame().GetStatus() == BUSY_NONE;
    });
    // What the worker posted just before it went idle.
    display().PumpUntilIdle();
    // The result reflects only the first wait; the pump that follows it does not change it.
    return idle;
}

CViewMyLibrary& LibraryJourney::Library() {
    auto* view = dynamic_cast<CViewMyLibrary*>(Frame().GetView());
    if (view == nullptr) {
        ADD_FAILURE() << "the library view is not shown (view " << Frame().GetViewId() << ")";
        // A reference cannot be null, so after recording the failure the throw ends the calling
        // test body instead of letting it use a missing view.
        throw std::runtime_error("no library view");
    }
    return *view;
}

int LibraryJourney::RowOf(const std::string& ean) {
    const auto& items = Library().Items();
    for (size_t index = 0; index < items.size(); ++index) {
        // The first row whose ean matches wins; callers that index Items() with the result must
        // rule out -1 first.
        if (items[index]->ean == ean) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void LibraryJourney::TapRow(int index, int x, int y) {
    HWND list = Library().GetListWindow();
    // Scrolling first puts the row's rectangle inside the visible list, so the tap lands on it.
    SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    display().PumpUntilIdle();
    RECT row{};
    // LVM_GETITEMRECT reads which part of the item to measure from rect.left on input.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(&row)));
    // Example: a row spanning x 0..240 and y 40..80, with x = -10 and y = -1, gives the point
    // (230, 60); any negative y means the middle.
    POINT at{x >= 0 ? x : row.right + x, row.top + (y >= 0 ? y : (row.bottom - row.top) / 2)};
    // Display taps are in screen coordinates.
    ClientToScreen(list, &at);
    display().Tap(at.x, at.y);
    display().PumpUntilIdle();
}

void LibraryJourney::TapDownloadButton(int index) {
    const RECT button = Library().DownloadButtonRect();
    ASSERT_FALSE(IsRectEmpty(&button)) << "no row has shown a download button";
    // The button's middle is passed to TapRow, which reads x from the list's left and y from the
    // row's top.
    TapRow(index, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
}

void LibraryJourney::TapRowText(int index) {
    // Above the download button, at the title.
    TapRow(index, Library().DownloadButtonRect().left + 2, 4);
}

void LibraryJourney::TapChevron(int index) {
    const RECT chevron = Library().ChevronRect();
    // y is left at its default, the row's vertical middle.
    TapRow(index, (chevron.left + chevron.right) / 2);
}

void LibraryJourney::AddBook(const Book& book) {
    // A sample's product is stored under the sampled book's ean, while its locker item keeps
    // book.ean.
    StandardProduct product(book.sample ? book.sampledEan : book.ean, {book.title}, {},
                            "Harbour Press", book.synopsis, nullptr, nullptr);
    // A nonzero file size is set; the view test shows that a product without one is left out of
    // the rows.
    product.setFileSize(2048);
    product.setSideloaded(book.sideloaded);
    auto item = std::make_unique<LockerItem>();
    item->setEan(book.ean);
    item->setSample(book.sample);
    item->setDeliveryId(book.deliveryId);
    product.setLockerItem(std::move(item));
    // ASSERT_* in a void helper returns from the helper only, so the caller's test goes on after a
    // failed insert.
    ASSERT_NE(product.insert(), 0);
    ProductState state;
    state.setProductEan(book.ean);
    state.setDeliveryId(book.deliveryId);
    state.setLockerStatus(1);
    ASSERT_NE(state.insert(), 0);
}

void LibraryJourney::Refill() {
    // WM_VIEW_CREATED makes the view build its rows again from the store.
    SendMessage(Library().m_hWnd, WM_VIEW_CREATED, 0, 0);
    display().PumpUntilIdle();
}

std::string LibraryJourney::BookFilePath(const std::string& ean) const {
    return platform::JoinPath(TQServer::GetInstance()->GetBooksFolder(), ean + ".epub");
}

void LibraryJourney::WriteBookFile(const std::string& ean) {
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    std::ofstream(BookFilePath(ean), std::ios::binary)
        << tqtest::TinyZip("mimetype", "application/epub+zip");
}

}  // namespace shelltest
