#pragma once

// The vocabulary that the synchronisation's session, message builder, reply reader and apply
// rules share: the SyncML commands, the progress events and the four synchronised stores.

#include "store/table_id.h"

// Command names as they stand in a Status's Cmd element; 2, 3 and 4 equal the journal's
// operations.
enum SyncCommand : int {
    SYNC_COMMAND_OTHER = 0,
    SYNC_COMMAND_SYNC = 1,
    SYNC_COMMAND_ADD = 2,
    SYNC_COMMAND_DELETE = 3,
    SYNC_COMMAND_REPLACE = 4,
    SYNC_COMMAND_ALERT = 5,
    SYNC_COMMAND_MAP = 6,
};

// Progress of one synchronisation, handed to its progress callback.
enum SyncEvent : int {
    SYNC_EVENT_STARTED = 1000,
    SYNC_EVENT_SENDING = 1001,
    SYNC_EVENT_RECEIVED = 1002,
    SYNC_EVENT_FINISHED = 1003,  // the code is the synchronisation's result
};

// Called on the synchronising thread; the result is ignored.
using SyncProgressCallback = int (*)(int event, int code, int extra, void* context);

// One synchronised store: the service's URI for it and the path that follows the device id in
// the device's own URI for it.
struct SyncStoreInfo {
    TableId table;
    const char* uri;
    const char* localPath;
};

inline constexpr SyncStoreInfo kLockerStore = {
    TABLE_PRODUCTS, "uri://zur.ad.evov/store/digital_locker", "/products"};
inline constexpr SyncStoreInfo kStatesStore = {
    TABLE_PRODUCT_STATES, "uri://zur.ad.evov/store/locker_item_state", "/product_states"};
inline constexpr SyncStoreInfo kBookmarksStore = {
    TABLE_BOOKMARKS, "uri://zur.ad.evov/store/bookmarks", "/bookmarks"};
inline constexpr SyncStoreInfo kAnnotationsStore = {
    TABLE_TEXT_ANNOTATIONS, "uri://zur.ad.evov/store/annotations", "/annotations"};
