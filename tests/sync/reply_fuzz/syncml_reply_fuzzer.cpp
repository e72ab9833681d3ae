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
    // Removed when the process ends: SQLite refuses writes to a file unlinked under it.
    static std::string path;
    static std::string journal;
    static std::string home;
    home = folder;
    path = home + "/TQ.db3";
    journal = path + "-journal";
    atexit([] {
        unlink(journal.c_str());
        unlink(path.c_str());
        rmdir(home.c_str());
    });
    if (Database::instance()->open(path) != RC_OK) {
        abort();
    }
    for (const char* row :
         {"insert into tq_client_device (email, password, device_id, device_name, last_sync) "
          "values ('a@example.com', '', 'DEV1', 'winmobile', 5)",
          "insert into tq_client_products (ean, locker_item_ean, locker_item_delivery_id, type) "
          "values ('E1', 'E1', '101', 1)",
          "insert into tq_client_product_states (product_ean, delivery_id, lending_state) "
          "values ('E1', '101', 1)"}) {
        if (Database::instance()->exec(row) != RC_OK) {
            abort();
        }
    }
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
