#pragma once

// The seven views of the main frame. The frame makes the view of an id on every switch to it;
// views ask for another one by id (WM_SWITCH_VIEW, WM_PUSH_VIEW), never by calling each other.
enum ViewId : int {
    VIEW_BLANK = 1,         // CViewBlank
    VIEW_LIBRARY = 2,       // CViewMyLibrary
    VIEW_READER = 3,        // CViewReader
    VIEW_SETTINGS = 4,      // CViewSettings
    VIEW_BOOK_DETAILS = 5,  // CViewBookDetails
    VIEW_SYNOPSIS = 6,      // CViewSynopsis
    VIEW_WEB = 7,           // CViewWeb
};

inline constexpr bool IsValidViewId(int id) {
    return id >= VIEW_BLANK && id <= VIEW_WEB;
}
