#pragma once

// Reading through the whole program: a book file in Books/ with its product (and state) in the
// store, opened as a library row's tap opens it, and the reader view driven by taps, flicks,
// keys and the clock.

#include <string>

#include "platform/win/win.h"
#include "tests/shell/shell_journey.h"

class CViewReader;

namespace shelltest {

class ReaderJourney : public ShellJourney {
protected:
    static constexpr const char* kEan = "9780000000017";

    // Starts the program and passes the splash.
    void Start();
    // Writes the book file and stores its product (title "Sea Stories", by Jane Doe) with its
    // state.
    void PlaceBook(const std::string& epub, const std::string& ean = kEan);
    // A book of three chapters of numbered words: many pages. The first paragraph of the first
    // chapter is a link to the third chapter when `link` is set.
    static std::string WordsBook(bool link = false);
    // What a library row's tap does: the book to read, then the switch to the reader.
    void TapRow(const std::string& ean = kEan);
    // Taps the row and waits until the page shows.
    void OpenBook(const std::string& ean = kEan);
    // Leaves the reader for the library view and waits for the view to go.
    void LeaveReader();
    // The reader when it is the current view.
    CViewReader* Reader();
    // The page shows, with its page count (which comes once the whole book is laid out).
    bool PageShows();
    int Page();
    int PageCount();

    // The reading position stored for the book, read from the store.
    std::string StoredPosition(const std::string& ean = kEan);
    // How many changes wait in the sync journal.
    int JournalRows();

    // Waits until the auto-hide countdown counts afresh after the input so far.
    void AwaitCountdown(int armsBefore);

    void FlickLeft() { display().Drag(400, 500, 100, 500); }
    void FlickRight() { display().Drag(100, 500, 400, 500); }
    void FlickUp() { display().Drag(240, 600, 240, 300); }
    void FlickDown() { display().Drag(240, 300, 240, 600); }
};

}  // namespace shelltest
