#pragma once

// What a test waits on while another process works on a virtual X server: its top-level
// windows coming, going and being named (structure and property notices), what it draws into
// them (damage reports), and what it writes into a folder (inotify). A wait ends when any of
// it happened, so the caller looks again at once instead of on a timer.
//
// Every top-level window is watched from the moment it is made: a renderer may make its
// window again (SDL does as it starts and on rotation), and the new one draws the screen.

#include <map>
#include <string>

struct _XDisplay;

namespace uitest {

class ProgramWatch {
public:
    // Watches the screen of `display` (the caller's connection, used on its thread only) and
    // `folder` with its subfolders (it may not exist yet).
    ProgramWatch(_XDisplay* display, const std::string& folder);
    ~ProgramWatch();
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    // Whether the X server reports damage; without it drawing wakes nobody.
    bool hearsDrawing() const { return damageEventBase_ >= 0; }
    // Takes every notice already there, without waiting.
    void TakeNotices();
    // Waits until a notice comes (and takes it) or `ms` pass.
    void Await(int ms);

private:
    void Watch(unsigned long window);
    void WatchFolders();
    void TakeXNotices();
    void TakeFolderNotices();

    _XDisplay* display_;
    int damageEventBase_ = -1;
    std::map<unsigned long, unsigned long> damages_;  // window -> its damage (0 without)
    std::string folder_;
    int inotify_ = -1;
    bool folderWatched_ = false;
};

}  // namespace uitest
