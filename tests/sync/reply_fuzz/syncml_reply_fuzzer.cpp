// libFuzzer target: the SyncML reply reader on arbitrary bytes, applying what it reads to a
// library in a temporary file (every input is rolled back, so the library stays small).

#include <libxml/parser.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/database.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    char folder[] = "/tmp/tq-reply-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        abort();
    }
    const std::string path = std::string(folder) + "/TQ.db3";
    if (Database::instance()->open(path) != RC_OK) {
        abort();
    }
    unlink(path.c_str());  // gone when the process ends; the open file stays usable
    Database::instance()->exec(
        "insert into tq_client_device (email, password, device_id, device_name, last_sync) "
        "values ('a@example.com', '', 'DEV1', 'winmobile', 5)");
    Database::instance()->exec(
        "insert into tq_client_products (ean, locker_item_ean, locker_item_delivery_id, type) "
        "values ('E1', 'E1', '101', 1)");
    Database::instance()->exec(
        "insert into tq_client_product_states (product_ean, delivery_id, lending_state) "
        "values ('E1', '101', 1)");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    SyncSession session(nullptr, nullptr);
    session.setSlowSync(size % 2 == 1);  // the slow reply's clearing and carrying too
    const std::string reply(reinterpret_cast<const char*>(data), size);
    if (SyncReplyHandler* handler = session.parseReply(reply)) {
        handler->status();
        handler->complete();
    }
    session.rollback();
    return 0;
}
