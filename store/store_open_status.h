#pragma once

// How the last open of the library file went, for the caller to tell the user. A library that
// is damaged, read-only or held by another program is reported, never rebuilt or deleted.

enum class StoreOpenStatus {
    NotOpened,   // no open has been tried
    Healthy,     // open, checked and writable
    CannotOpen,  // the file can be neither opened nor created
    Damaged,     // not a database, or its integrity check found damage
    ReadOnly,    // the file or its folder does not let the library be written
    Locked,      // another program held the file locked past the busy time-out
};

// A sentence for the trace and for messages: what is wrong and what the user can do.
const char* DescribeStoreOpenStatus(StoreOpenStatus status);
