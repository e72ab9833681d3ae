/*
 * Owns the SyncMlReplyReader of one reply, creating it on the first parse or failApply, and turns
 * its flags into the driver's answers. With no reader, status is 0, complete and
 * alertStatusesAccepted are false, and applyFailure is RC_OK.
 */
#include "sync/sync_reply_handler.h"

#include "sync/syncml_reply_reader.h"

namespace {
constexpr int kUnauthorized = 401;
}

SyncReplyHandler::SyncReplyHandler(SyncSession& session) : session_(session) {}

SyncReplyHandler::~SyncReplyHandler() = default;

int SyncReplyHandler::parse(const std::string& reply) {
    // The reader is kept after creation, so a failure recorded through failApply stays with the
    // reply.
    if (!reader_) {
        reader_ = std::make_unique<SyncMlReplyReader>(*this);
    }
    return reader_->parseString(reply);
}

ResultCode SyncReplyHandler::applyFailure() const {
    return reader_ ? reader_->applyFailure() : RC_OK;
}

void SyncReplyHandler::failApply(ResultCode failure) {
    if (!reader_) {
        reader_ = std::make_unique<SyncMlReplyReader>(*this);
    }
    reader_->failApply(failure);
}

int SyncReplyHandler::status() const {
    // A parse error outranks a 401, and a 401 outranks the status that the reader reported.
    if (!reader_ || reader_->hasError()) {
        return 0;
    }
    if (reader_->unauthorized()) {
        return kUnauthorized;
    }
    return replyStatus_;
}

bool SyncReplyHandler::complete() const {
    return reader_ && !reader_->hasError() && reader_->complete();
}

bool SyncReplyHandler::alertStatusesAccepted() const {
    return reader_ && reader_->alertStatusesAccepted();
}
