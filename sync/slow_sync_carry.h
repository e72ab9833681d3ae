#pragma once

// Changes made on this device and not yet sent survive a slow synchronisation. The slow
// exchange deletes the synced records and the whole journal, and the service's Adds bring its
// items back under new row ids; so every pending local change is read out first and, once the
// slow reply is in, made again on the records as they now stand and journaled again, so that
// the next two-way exchange sends it:
// - a reading position goes onto the new state of its book, unless the service's position is
//   newer;
// - a bookmark or annotation the service does not know yet is stored again and sent as an Add;
//   one that the slow reply brought back (the service took its Add in an exchange whose end
//   this device never recorded) is that copy, and nothing is sent for it;
// - a Replace or Delete of one it knows is made on the item that carries its server id again;
//   an item the service no longer has stays gone.

#include <cstdint>
#include <string>
#include <vector>

#include "store/column_map.h"
#include "store/result_code.h"

class SyncItem;

class SlowSyncCarry {
public:
    // Reads every pending local change with the values of its record.
    void collect();
    // Makes and journals each change again. Runs inside the caller's transaction; RC_OK, else
    // why a write failed (the caller then rolls the transaction back).
    [[nodiscard]] ResultCode restore();
    void clear() {
        states_.clear();
        items_.clear();
        broughtBack_.clear();
    }
    size_t size() const { return states_.size() + items_.size(); }

private:
    struct PendingState {
        std::string ean;
        std::string readingPosition;
        std::int64_t rating = 0;
        std::int64_t changedAt = 0;  // the journal row's modified time
    };
    // A bookmark's or annotation's change.
    struct PendingItem {
        int table = 0;
        int operation = 0;
        std::string serverId;  // the service's id of the item; "" while it does not know it
        std::string data;      // the journal row's data text
        ColumnMap values;      // the record's columns (Add and Replace)
    };

    // A bookmark or annotation that the slow reply added.
    struct BroughtBack {
        int table = 0;
        std::int64_t id = 0;
        ColumnMap values;
        bool claimed = false;  // already matched with a carried Add
    };

    void collectState(const SyncItem& row);
    void collectItem(const SyncItem& row);
    void collectBroughtBack();
    ResultCode restoreState(const PendingState& change);
    ResultCode restoreItem(PendingItem& change);
    // Claims the slow reply's copy of a carried Add: the one with the item's own server id when
    // it has one, else the first unclaimed one with the same content. 0 when there is none.
    std::int64_t claimBroughtBack(const PendingItem& change);

    std::vector<PendingState> states_;
    std::vector<PendingItem> items_;
    std::vector<BroughtBack> broughtBack_;
};
