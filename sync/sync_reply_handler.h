#pragma once

// Holds the reader of one sync reply for the session and says what the reply amounted to.

#include <memory>
#include <string>

#include "store/result_code.h"

class SyncMlReplyReader;
class SyncSession;

class SyncReplyHandler {
public:
    explicit SyncReplyHandler(SyncSession& session);
    ~SyncReplyHandler();
    SyncReplyHandler(const SyncReplyHandler&) = delete;
    SyncReplyHandler& operator=(const SyncReplyHandler&) = delete;

    // Reads the whole reply, applying the service's commands as they come; the parser's result.
    int parse(const std::string& reply);

    // 0 when the reply did not parse; 401 when the SyncHdr's status or an Alert status says
    // 401; else the code of the last Alert status, except that a 508 stays once an Alert
    // status reported it; 0 without any Alert status.
    int status() const;
    // The reply parsed without error up to its closing SyncML element.
    bool complete() const;
    // At least one Alert status came and every one was a 2xx code.
    bool alertStatusesAccepted() const;
    // RC_OK while everything the reply asked for was written to the store; else why a write
    // failed (RC_NO_SPACE, RC_DB_ERROR): the exchange then fails as a whole.
    ResultCode applyFailure() const;
    // Records a failure met outside the reply's own commands (before it was read).
    void failApply(ResultCode failure);

    // The reader's reports.
    void setReplyStatus(int status) { replyStatus_ = status; }
    int replyStatus() const { return replyStatus_; }
    SyncSession& session() { return session_; }

private:
    int replyStatus_ = 0;
    std::unique_ptr<SyncMlReplyReader> reader_;
    SyncSession& session_;
};
