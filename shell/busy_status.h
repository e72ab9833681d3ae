#pragma once

// What the frame's busy overlay shows: the wParam of WM_SHOW_STATUS and the answer to
// WM_QUERY_BUSY (non-zero while the program is busy with the network).
enum BusyStatus : int {
    BUSY_NONE = 0,         // overlay hidden and destroyed
    BUSY_SIGNING_IN = 1,   // string 2019
    BUSY_SYNCING = 2,      // string 2020
    BUSY_DOWNLOADING = 3,  // the frame's status text ("Downloading <title>")
};
