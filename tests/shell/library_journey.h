#pragma once

// Journeys through the library and the book views: the demo account signed in and its first
// synchronisation done before the test takes over, and helpers to read and tap the list.

#include <string>

#include "shell/library_view.h"
#include "tests/shell/shell_journey.h"

namespace shelltest {

class LibraryJourney : public ShellJourney {
protected:
    // Signs the demo account in (registering the device), starts the program, ends the splash
    // and waits until the start-up synchronisation has filled the library.
    void StartSignedIn();
    // Waits until no synchronisation is queued or running and the frame shows nothing busy.
    bool AwaitIdle();
    // The library view (fails the test when another view is current).
    CViewMyLibrary& Library();
    // The index of the row of `ean`, or -1.
    int RowOf(const std::string& ean);
    // Taps row `index` at `x` pixels from the list's left (a negative x counts from the
    // right), `y` pixels below the row's top (-1: its middle), scrolling it into view first.
    void TapRow(int index, int x, int y = -1);
    // Taps the middle of the row's download button / its text / its chevron.
    void TapDownloadButton(int index);
    void TapRowText(int index);
    void TapChevron(int index);
    // A book of our own beside the demo library, stored as a synchronisation would store it.
    struct Book {
        std::string ean;  // of its locker item, which names its file
        std::string title;
        std::string deliveryId;
        // A sample is its own locker item for the product of `sampledEan`.
        bool sample = false;
        std::string sampledEan;
        bool sideloaded = false;
        std::string synopsis = "<p>About <b>this</b> book &amp; more.</p>";
    };
    static Book MakeBook(const std::string& ean, const std::string& title,
                         const std::string& deliveryId = "") {
        Book book;
        book.ean = ean;
        book.title = title;
        book.deliveryId = deliveryId;
        return book;
    }
    void AddBook(const Book& book);
    // Has the library view build its rows again.
    void Refill();
    // Writes a book file for `ean` into the Books folder.
    void WriteBookFile(const std::string& ean);
    std::string BookFilePath(const std::string& ean) const;
};

}  // namespace shelltest
