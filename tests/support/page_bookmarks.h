#pragma once

// A screen's bookmark read back: the round trip a reader relies on when a book is opened at
// the place it was left.

#include <gtest/gtest.h>

#include <string>

#include "engine/engine_document.h"
#include "engine/engine_location.h"

namespace tqtest {

// Takes the bookmark of screen `page`, reads it back, checks that it names that screen and
// shows it; the bookmark in `bookmark`.
inline ::testing::AssertionResult ShowPageByItsBookmark(EngineDocument& document,
                                                        EngineRenderer& renderer, int page,
                                                        std::string& bookmark) {
    EngineLocation* location = document.getLocationFromPagePosition(page);
    if (!location) {
        return ::testing::AssertionFailure() << "no location for screen " << page;
    }
    bookmark = location->getBookmark().str();
    location->release();
    EngineLocation* read = document.getLocationFromBookmark(EngineString(bookmark));
    if (!read) {
        return ::testing::AssertionFailure() << "bookmark not read back: " << bookmark;
    }
    const int readPage = static_cast<int>(read->getPagePosition());
    renderer.navigateToLocation(read);
    read->release();
    if (readPage != page) {
        return ::testing::AssertionFailure()
               << bookmark << " of screen " << page << " reads back as screen " << readPage;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tqtest
