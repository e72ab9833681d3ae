// A slow synchronisation of 5,000 locker items with their reading states, applied from the
// bytes of one reply (SAX parsing, payload readers, apply rules, journal rows, commit), beside
// the floor: the same rows (products, contributors, contributor links, states, two journal rows
// per book) inserted with raw SQLite prepared statements in one transaction. Both run on fresh
// library files in a temporary folder; compare the items/s counters (goal: within 3x).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/database.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"
#include "sync/sync_types.h"

namespace {

constexpr int kItems = 5'000;
constexpr int kAuthors = 97;

struct Book {
    std::string ean;
    std::string deliveryId;
    std::string title;
    std::string first;
    std::string last;
    std::string position;
};

const std::vector<Book>& Books() {
    static const std::vector<Book> books = [] {
        std::vector<Book> made;
        for (int i = 0; i < kItems; ++i) {
            const std::string n = std::to_string(i);
            made.push_back({std::to_string(9780000000000LL + i), std::to_string(500'000 + i),
                            "The Collected Works, Volume " + n, "Ada",
                            "Author" + std::to_string(i % kAuthors),
                            "OEBPS/ch" + std::to_string(i % 30) + ".xhtml#point(/1/4/2:17)"});
        }
        return made;
    }();
    return books;
}

std::string SlowReply() {
    std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SyncML><SyncHdr><VerDTD>1.1</VerDTD>"
        "<SessionID>1</SessionID></SyncHdr><SyncBody><Status><CmdID>1</CmdID><Cmd>SyncHdr</Cmd>"
        "<Data>200</Data></Status>";
    for (const SyncStoreInfo* store :
         {&kLockerStore, &kStatesStore, &kBookmarksStore, &kAnnotationsStore}) {
        reply += std::string("<Status><CmdID>2</CmdID><Cmd>Alert</Cmd><TargetRef>") + store->uri +
                 "</TargetRef><Data>200</Data></Status>";
    }
    reply += std::string("<Sync><Source><LocURI>") + kLockerStore.uri + "</LocURI></Source>";
    for (const Book& book : Books()) {
        reply += "<Add><CmdID>3</CmdID><Item><Source><LocURI>locker|" + book.deliveryId +
                 "</LocURI></Source><Data><LockerItem Ean=\"" + book.ean +
                 "\" DateAdded=\"1300000000\" OrderNumber=\"ORD-" + book.deliveryId +
                 "\" IsSample=\"0\" DeliveryId=\"" + book.deliveryId +
                 "\" CategoryName=\"Book\" DownloadStatus=\"0\" WhiteLabelPartnerID=\"\" "
                 "PurchaseStatus=\"Purchased\"><ProductData><product><ean>" +
                 book.ean + "</ean><titles><title>" + book.title +
                 "</title></titles><contributors><contributor><first>" + book.first +
                 "</first><last>" + book.last +
                 "</last><job>Author</job></contributor></contributors><images><image><url>"
                 "http://img.example/" +
                 book.ean +
                 "_t.jpg</url><alt_text/><width>60</width><height>90</height><type>"
                 "RESULTS_IMAGE</type></image></images><publisher>Harbour Press</publisher>"
                 "<published_date>01/02/2003</published_date><synopsis>A short synopsis."
                 "</synopsis><file_size>250000</file_size></product></ProductData></LockerItem>"
                 "</Data></Item></Add>";
    }
    reply += std::string("</Sync><Sync><Source><LocURI>") + kStatesStore.uri + "</LocURI></Source>";
    for (const Book& book : Books()) {
        reply += "<Add><CmdID>4</CmdID><Item><Source><LocURI>state|" + book.deliveryId +
                 "</LocURI></Source><Data><LockerStateData DeliveryId=\"" + book.deliveryId +
                 "\" Ean=\"" + book.ean +
                 "\" LastDownload=\"0\" Rating=\"0\" DisplayStatus=\"1\"><ReadingPosition "
                 "Offset=\"" +
                 book.position +
                 "\" LastUpdated=\"1300000000\"/><LendingData Lendable=\"0\" LendId=\"\" "
                 "State=\"None\"/></LockerStateData></Data></Item></Add>";
    }
    return reply + "</Sync><Final/></SyncBody></SyncML>";
}

// A fresh library file with the whole schema and a registered device.
class FreshLibrary {
public:
    FreshLibrary() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tq-bench-XXXXXX";
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = folder_ + "/TQ.db3";
        if (Database::instance()->open(path_) != RC_OK ||
            Database::instance()->exec(
                "insert into tq_client_device (email, password, device_id, device_name, "
                "last_sync) values ('a@example.com', '', 'DEV1', 'winmobile', 5)") != RC_OK) {
            std::fprintf(stderr, "the library could not be made\n");
            std::abort();
        }
    }
    ~FreshLibrary() {
        Database::instance()->close();
        Database::destroy();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

void SlowSyncFromReply(benchmark::State& state) {
    const std::string reply = SlowReply();
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshLibrary library;
            state.ResumeTiming();
            SyncSession session(nullptr, nullptr);
            session.setSlowSync(true);
            SyncReplyHandler* handler = session.parseReply(reply);
            if (!handler || !handler->complete() || session.commit() != RC_OK) {
                state.SkipWithError("the reply was not applied");
                break;
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["items/s"] =
        benchmark::Counter(1.0 * kItems * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["reply MB"] = static_cast<double>(reply.size()) / 1e6;
}

struct Prepared {
    sqlite3_stmt* statement = nullptr;
    Prepared(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Prepared() { sqlite3_finalize(statement); }
    void text(int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    }
    void number(int index, std::int64_t value) { sqlite3_bind_int64(statement, index, value); }
    bool run() {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }
    bool row() { return sqlite3_step(statement) == SQLITE_ROW; }
};

void RawSqliteFloor(benchmark::State& state) {
    const auto& books = Books();
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshLibrary library;
            Database::instance()->close();
            sqlite3* db = nullptr;
            sqlite3_open(library.path().c_str(), &db);
            state.ResumeTiming();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            {
                Prepared product(db,
                                 "insert into tq_client_products (created, modified, ean, type, "
                                 "contributor_sort, titles, publisher, synopsis, thumb_image, "
                                 "cover_image, published, product_code, is_free_product, "
                                 "is_loanable, is_3gwl, sideloaded, local_filename, file_size, "
                                 "locker_item_ean, locker_item_date_added, "
                                 "locker_item_download_status, locker_item_order_number, "
                                 "locker_item_sample, locker_item_delivery_id, "
                                 "locker_item_category_name, locker_item_purchase_status, "
                                 "locker_item_white_label_partner_id) values (?,?,?,1,?,?,?,?,?,"
                                 "'',?,'',0,0,0,0,'',250000,?,1300000000,0,?,0,?,'Book',"
                                 "'Purchased','')");
                Prepared findContributor(db,
                                         "select id from tq_client_contributor where firstname = "
                                         "? and job = ? and lastname = ?");
                Prepared contributor(db,
                                     "insert into tq_client_contributor (firstname, job, "
                                     "lastname) values (?,?,?)");
                Prepared link(db,
                              "insert into tq_client_product_contributor (product_id, "
                              "contributor_id) values (?,?)");
                Prepared productState(
                    db,
                    "insert into tq_client_product_states (created, modified, product_ean, "
                    "locker_status, reading_position, reading_position_timestamp, rating, "
                    "lend_id, lendable, lending_state, lendee, lender, offer_expires, "
                    "lend_started, lend_expires, application_data, delivery_id) values "
                    "(?,?,?,'1',?,1300000000,0,'',0,1,'','',0,0,0,'',?)");
                Prepared journal(db,
                                 "insert into tq_client_sync_items (created, modified, "
                                 "data_type, sync_operation_source, data_id, server_id, "
                                 "sync_operation, sync_anchor, acked, mapped, data) values "
                                 "(?,?,?,2,?,?,2,?,0,0,?)");
                const std::int64_t now = 1'700'000'000;
                for (const Book& book : books) {
                    product.number(1, now);
                    product.number(2, now);
                    product.text(3, book.ean);
                    product.text(4, book.last);
                    const std::string titles = "[\"" + book.title + "\"]";
                    product.text(5, titles);
                    product.text(6, "Harbour Press");
                    product.text(7, "A short synopsis.");
                    const std::string thumb = "{\"url\":\"http://img.example/" + book.ean +
                                              "_t.jpg\",\"alt\":\"\",\"width\":60,\"height\":90}";
                    product.text(8, thumb);
                    product.number(9, 1041465600);
                    product.text(10, book.ean);
                    const std::string order = "ORD-" + book.deliveryId;
                    product.text(11, order);
                    product.text(12, book.deliveryId);
                    product.run();
                    const std::int64_t productId = sqlite3_last_insert_rowid(db);

                    findContributor.text(1, book.first);
                    findContributor.text(2, "Author");
                    findContributor.text(3, book.last);
                    std::int64_t contributorId = 0;
                    if (findContributor.row()) {
                        contributorId = sqlite3_column_int64(findContributor.statement, 0);
                    }
                    sqlite3_reset(findContributor.statement);
                    if (contributorId == 0) {
                        contributor.text(1, book.first);
                        contributor.text(2, "Author");
                        contributor.text(3, book.last);
                        contributor.run();
                        contributorId = sqlite3_last_insert_rowid(db);
                    }
                    link.number(1, productId);
                    link.number(2, contributorId);
                    link.run();

                    productState.number(1, now);
                    productState.number(2, now);
                    productState.text(3, book.ean);
                    productState.text(4, book.position);
                    productState.text(5, book.deliveryId);
                    productState.run();
                    const std::int64_t stateId = sqlite3_last_insert_rowid(db);

                    const std::string lockerId = "locker|" + book.deliveryId;
                    const std::string stateServerId = "state|" + book.deliveryId;
                    for (int table : {1, 8}) {
                        journal.number(1, now);
                        journal.number(2, now);
                        journal.number(3, table);
                        journal.number(4, table == 1 ? productId : stateId);
                        journal.text(5, table == 1 ? lockerId : stateServerId);
                        journal.number(6, now);
                        journal.text(7, table == 1 ? book.ean : std::string());
                        journal.run();
                    }
                }
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.counters["items/s"] =
        benchmark::Counter(1.0 * kItems * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SlowSyncFromReply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(RawSqliteFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
