#pragma once

// What the user's navigation leaves for the next view: the views are made anew on every
// switch, so whatever must outlive one lives here. One instance, used on the user-interface
// thread only.
//
// Only the book being read is persistent: the string value "CurrentlyReading" under HKCU
// Software\Vellinghast\ZAdezAzuded. It is written whenever it changes, so a crash or a killed
// process does not forget the book, and once more when the state is deleted.

#include <string>

#include "foundation/single_instance.h"
#include "store/library_codes.h"

class AppState : public CSingleInstance {
public:
    // What "CurrentlyReading" holds when no book is being read.
    static constexpr const char* kNoBook = "0";
    // The stored value holds at most this many characters.
    static constexpr int kMaxReadingEanChars = 255;

    // The state, created on first use (reading "CurrentlyReading"). DeleteInstance writes the
    // book being read and ends it; a later GetInstance makes a fresh one.
    static AppState* GetInstance();
    static void DeleteInstance();

    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The ViewId that was current before the last switch; 0 when there was none.
    int previousViewId = 0;
    // The library row last activated; the list selects it again whenever it is refilled.
    int selectedIndex = 0;
    // The library's SortOrder: SORT_CREATED_DESC, or the title or author order.
    int sortOrder = SORT_CREATED_DESC;
    // EAN of the book row last activated; the details and synopsis views show it.
    std::string selectedEan;

    // EAN of the book file the reader opens; kNoBook when none. Never empty: an absent,
    // empty or unusable stored value reads as kNoBook, which the reader takes as no book.
    const std::string& readingEan() const { return readingEan_; }
    // Changes the book being read and writes it through to the settings at once. An empty or
    // unusable EAN (one that cannot name a book file) means no book. False when the settings
    // could not be written (the new value holds for this run all the same).
    bool SetReadingEan(const std::string& ean);

private:
    AppState();
    bool WriteReadingEan() const;

    std::string readingEan_ = kNoBook;
};
