#include "store/store_open_status.h"

// Maps each open status to a fixed sentence for the user. The strings are literals, so callers may
// keep the pointer and never free it.
const char* DescribeStoreOpenStatus(StoreOpenStatus status) {
    switch (status) {
        case StoreOpenStatus::NotOpened:
            return "The library has not been opened.";
        case StoreOpenStatus::Healthy:
            return "The library is open.";
        case StoreOpenStatus::CannotOpen:
            return "The library file can be neither opened nor created.";
        case StoreOpenStatus::Damaged:
            return "The library file is damaged. It has been left as it is; restore it from a "
                   "copy or move it aside to start a new library.";
        case StoreOpenStatus::ReadOnly:
            return "The library file or its folder is read-only: nothing could be saved.";
        case StoreOpenStatus::Locked:
            return "Another program holds the library file locked.";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, which
    // then reads as an empty sentence.
    return "";
}
