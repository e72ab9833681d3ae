#pragma once

// The sync journal (table tq_client_sync_items): at most one pending local row per changed item,
// and the server rows that the next message acknowledges and maps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/result_code.h"
#include "store/sync_item.h"

class SyncJournal {
public:
    // Values of the query arguments that mean "any".
    static constexpr int kAnyDataType = 0;
    static constexpr int kAnyFlag = 2;
    static constexpr int kAnyOperation = 1;
    static constexpr std::int64_t kAnyAnchor = 0;
    static constexpr int kAnySource = 3;
    static constexpr std::int64_t kAnyDataId = 0;

    // Appends the matching rows, in the database's order, to `items`.
    static ResultCode query(int dataType, int acked, int mapped, int operation, std::int64_t anchor,
                            int source, std::int64_t dataId,
                            std::vector<std::unique_ptr<SyncItem>>& items);
    // The writes report RC_OK, else why they failed (RC_NO_SPACE, RC_DB_ERROR).
    [[nodiscard]] static ResultCode add(int dataType, std::int64_t dataId,
                                        const std::string& serverId, int source, int operation,
                                        bool acked, bool mapped, std::int64_t anchor,
                                        const std::string& data);
    // Records a change made on the device under the coalescing rules: RC_OK when it is stored
    // or absorbed by the pending row of the same item, RC_CHANGE_DROPPED when the item's
    // pending row refuses it (a pending Delete, or an Add over a pending Add or Replace). A
    // change joined to the pending row, or replacing it, is kept under a new row id, so a
    // message built from the old row does not acknowledge it.
    [[nodiscard]] static ResultCode addLocalChange(int dataType, std::int64_t dataId,
                                                   const std::string& serverId, int operation,
                                                   const std::string& data);
    // Marks a row that a message was built from acknowledged and mapped, when the journal
    // still holds that very change: RC_OK. RC_CHANGE_DROPPED when it does not (a change made
    // since then is under another id, and waits for the next message).
    [[nodiscard]] static ResultCode acknowledge(const SyncItem& row);
    // Deletes every row that is both acknowledged and mapped.
    [[nodiscard]] static ResultCode purgeAcknowledged();
    [[nodiscard]] static ResultCode clear();
};
