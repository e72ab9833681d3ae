#include <gtest/gtest.h>

#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/main_frame.h"
#include "tests/shell/library_journey.h"

namespace shelltest {
namespace {

class LibraryView : public LibraryJourney {};

TEST_F(LibraryView, Explore) {
    StartSignedIn();
    bool loaded = PumpUntil(
        [this] {
            for (const auto& item : Library().Items())
                if (!item->loaded)
                    return false;
            return true;
        },
        10000);
    std::cout << "loaded " << loaded << std::endl;
    for (const auto& item : Library().Items()) {
        std::wcout << item->title << L" | " << item->url << L" | " << item->authorLine << L" | "
                   << item->kindLabel << L" | " << item->downloadState << std::endl;
    }
    SnapshotOnFailure("explore");
    display().Snapshot("/tmp/lib_explore.png");
}

}  // namespace
}  // namespace shelltest
