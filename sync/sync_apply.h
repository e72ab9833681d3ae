#pragma once

// The rules that write the service's side of a synchronisation into the store. The service
// always wins: an Add inserts, a Replace overwrites the stored record with the payload's values,
// a Delete removes the stored record. Every change is journaled as a server row carrying the
// session's next anchor, so that the next message acknowledges it (and maps the Adds). Every
// rule writes inside the session's transaction, which the first rule begins when the session
// has not.
//
// Every rule returns RC_OK, or why a write failed (RC_NO_SPACE, RC_DB_ERROR): the whole
// exchange then fails and the session rolls it back. A record that is not there to replace or
// delete is no failure; a Delete of one is still journaled, so that the service gets its Status.

#include <string>

#include "store/result_code.h"

#include "sync/sync_session.h"

class Bookmark;
class Product;
class ProductState;
class TextAnnotation;

namespace SyncApply {

// Inserts the product with its locker item (and contributors); journals the Add with the EAN.
[[nodiscard]] ResultCode addProduct(SyncApplyContext* context, Product& product,
                                    const std::string& serverId);
// Inserts the state; when its EAN already has a state, that state takes the payload's values.
[[nodiscard]] ResultCode addProductState(SyncApplyContext* context, ProductState& state,
                                         const std::string& serverId);
[[nodiscard]] ResultCode addBookmark(SyncApplyContext* context, Bookmark& bookmark,
                                     const std::string& serverId);
[[nodiscard]] ResultCode addAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                                       const std::string& serverId);

// The local id is the device's decimal row id of the stored record.
[[nodiscard]] ResultCode replaceProduct(SyncApplyContext* context, Product& product,
                                        const std::string& serverId, const std::string& localId);
[[nodiscard]] ResultCode replaceProductState(SyncApplyContext* context, ProductState& state,
                                             const std::string& serverId,
                                             const std::string& localId);
[[nodiscard]] ResultCode replaceBookmark(SyncApplyContext* context, Bookmark& bookmark,
                                         const std::string& serverId, const std::string& localId);
[[nodiscard]] ResultCode replaceAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                                           const std::string& serverId, const std::string& localId);

// Products and states are found by the delivery id, the second "|" token of the server id.
[[nodiscard]] ResultCode deleteProduct(SyncApplyContext* context, const std::string& serverId);
[[nodiscard]] ResultCode deleteProductState(SyncApplyContext* context, const std::string& serverId);
[[nodiscard]] ResultCode deleteBookmark(SyncApplyContext* context, const std::string& serverId,
                                        const std::string& localId);
[[nodiscard]] ResultCode deleteAnnotation(SyncApplyContext* context, const std::string& serverId,
                                          const std::string& localId);

// The service's Status for one of the device's item commands. A success (2xx, or 418 "already
// there" for an Add) acknowledges the journal row (acked and mapped) and gives a bookmark or
// annotation the service's id; a 5xx, 408, 429 or unknown code leaves the change pending, to go
// with the next message; any other 4xx drops it (acknowledged, so purged), with a trace line.
[[nodiscard]] ResultCode itemStatus(SyncApplyContext* context, int store, std::int64_t dataId,
                                    const std::string& serverId, int statusCode, int command);
// The service's Status for the device's Map of a store: with 200 or 418 the rows that this
// message mapped are mapped.
[[nodiscard]] ResultCode mapStatus(SyncApplyContext* context, int store, int statusCode);

// Called after every item of a reply has been applied, on the synchronising thread; for tests
// that stop the process in the middle of a reply. Null (the default) calls nothing.
using ItemAppliedObserver = void (*)();
void setItemAppliedObserver(ItemAppliedObserver observer);
void notifyItemApplied();

}  // namespace SyncApply
