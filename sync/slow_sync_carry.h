#pragma once

// Reading positions saved on this device and not yet sent survive a slow synchronisation. The
// slow exchange deletes the synced states and the journal, and the service's Adds bring the
// states back under new row ids; so the pending local changes are read out first and written
// back onto the new state of their book afterwards, unless the service's copy is newer, and
// journaled again so that the next synchronisation sends them.

#include <cstdint>
#include <string>
#include <vector>

class SlowSyncCarry {
public:
    // Reads every unacknowledged local change of a reading state with the state's values.
    void collect();
    // Writes each onto the state of its EAN unless that state's reading position is newer than
    // the change, and journals it again as a local Replace. Runs inside the caller's
    // transaction.
    void restore();
    void clear() { pending_.clear(); }
    size_t size() const { return pending_.size(); }

private:
    struct PendingState {
        std::string ean;
        std::string readingPosition;
        std::int64_t rating = 0;
        std::int64_t changedAt = 0;  // the journal row's modified time
    };
    std::vector<PendingState> pending_;
};
