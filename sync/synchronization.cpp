/*
 * Runs one locker synchronisation. SynchronizeLocker admits it with a try-lock, checks
 * registration and signs in, then hands the session to RunExchanges. Each round of RunExchanges
 * sends one message and applies the reply, and Judge classes the result as accepted, slow sync
 * requested or failed. An accepted reply commits, a failed one rolls back, and a first 508 rolls
 * back and repeats with a slow message. Every return from RunExchanges reports SYNC_EVENT_FINISHED
 * with its result.
 */
#include "sync/synchronization.h"

#include <sstream>
#include <string>
#include <utility>

#include "platform/base/critical_section.h"
#include "server/http_client.h"
#include "server/service_endpoints.h"
#include "sync/sync_account.h"
#include "sync/sync_message_builder.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"

namespace {

// Admits one synchronisation at a time; only ever tried, never waited for.
platform::CriticalSection g_syncLock;

constexpr int kStatusUnauthorized = 401;
constexpr int kStatusRefreshRequired = 508;

// How one exchange ended.
enum class Outcome { Accepted, SlowSyncRequested, Failed };

// Checks run in priority order: no handler, a local write failure, an incomplete reply, the
// status, then the Alert statuses.
Outcome Judge(SyncReplyHandler* handler, ResultCode& failure) {
    if (!handler) {
        failure = RC_DB_ERROR;
        return Outcome::Failed;
    }
    // What could not be written locally fails the exchange whatever the service said.
    if (handler->applyFailure() != RC_OK) {
        failure = handler->applyFailure();
        return Outcome::Failed;
    }
    if (!handler->complete()) {
        failure = RC_NETWORK_ERROR;
        return Outcome::Failed;
    }
    // The status is checked first, so a 508 wins over a rejected Alert status; for example, a 508
    // together with a 500 Alert status still asks for a slow sync.
    switch (handler->status()) {
        case kStatusUnauthorized:
            failure = RC_AUTH_FAILED;
            return Outcome::Failed;
        case kStatusRefreshRequired:
            return Outcome::SlowSyncRequested;
        default:
            break;
    }
    if (!handler->alertStatusesAccepted()) {
        failure = RC_HTTP_SERVER_ERROR;
        return Outcome::Failed;
    }
    return Outcome::Accepted;
}

ResultCode Finish(SyncSession& session, ResultCode result) {
    session.progress(SYNC_EVENT_FINISHED, result, 0);
    return result;
}

ResultCode RunExchanges(SyncSession& session) {
    for (;;) {
        std::string message;
        // newMessage reads the journal again each round, so the retry after a 508 goes out as a
        // slow message.
        session.newMessage()->build(message);
        session.progress(SYNC_EVENT_SENDING, 0, 0);

        HttpClient* client = HttpClient::instance();
        std::ostringstream reply;
        const ResultCode posted =
            client ? client->post(session.endpointUrl(), "", message, reply) : RC_NETWORK_ERROR;
        if (posted != RC_OK) {
            // No transaction is open at this point, but rollback still clears the carried changes.
            session.rollback();
            return Finish(session, posted);
        }
        session.progress(SYNC_EVENT_RECEIVED, 0, 0);

        ResultCode failure = RC_OK;
        // The reply is taken out of the stream, not copied: a large library's is tens of MB.
        switch (Judge(session.parseReply(std::move(reply).str()), failure)) {
            case Outcome::Accepted: {
                // The synchronisation's result is the commit's result: RC_OK, or the reason a
                // store write failed.
                const ResultCode committed = session.commit();
                return Finish(session, committed);
            }
            case Outcome::SlowSyncRequested:
                session.rollback();
                // A 508 on the slow exchange ends the run, so the loop runs at most twice.
                if (session.slowSync()) {
                    // The slow exchange itself was refused: asking again would never end.
                    return Finish(session, RC_HTTP_SERVER_ERROR);
                }
                session.setSlowSync(true);
                break;
            case Outcome::Failed:
                session.rollback();
                return Finish(session, failure);
        }
    }
}

}  // namespace

ResultCode SynchronizeLocker(SyncProgressCallback callback, void* context) {
    if (!g_syncLock.try_lock()) {
        // Busy is reported through the callback directly, because no session exists yet.
        if (callback) {
            callback(SYNC_EVENT_FINISHED, RC_SYNC_BUSY, 0, context);
        }
        return RC_SYNC_BUSY;
    }
    // adopt_lock takes over the lock that try_lock already holds, so every return below releases
    // it.
    std::lock_guard<platform::CriticalSection> held(g_syncLock, std::adopt_lock);
    if (!SyncDeviceRegistered()) {
        // Registration and sign-in failures return without a FINISHED event; only the busy case
        // and RunExchanges report one.
        return RC_NOT_REGISTERED;
    }
    SyncSession session(callback, context);
    session.setEndpointUrl(SyncServiceUrl());
    session.progress(SYNC_EVENT_STARTED, 0, 0);
    const ResultCode signedIn = SyncSignInStored();
    if (signedIn != RC_OK) {
        return signedIn;
    }
    session.readDevice();
    return RunExchanges(session);
}
