// A slow synchronisation of 5,000 locker items with their reading states, applied from the
// bytes of one reply (SAX parsing, payload readers, apply rules, journal rows, commit), beside
// the floor: the same rows (products, contributors, contributor links, states, two journal rows
// per book) inserted with raw SQLite prepared statements in one transaction. Both run on fresh
// library files in a temporary folder; compare the items/s counters (goal: within 3x).
//
// SlowSyncAtScale runs the same slow synchronisation for 5,000 to 20,000 books, each in a
// process of its own (this program started again), and reports its time per book and its
// memory: the process's peak resident size beyond what it held before the reply was made
// ("sync MB", which counts the reply itself), against the reply's size ("x reply").

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fresh_library.h"
#include "bench/spawn_run.h"
#include "store/database.h"
#include "sync/sync_account.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"
#include "sync/sync_types.h"
#include "sync/synchronization.h"
#include "tests/sync/fake_sync_service.h"

namespace {

// 5,000 books give 5,000 locker items and 5,000 states in one reply.
constexpr int kItems = 5'000;
// Books share 97 authors, so the contributor table gets at most 97 rows while every book gets a
// link.
constexpr int kAuthors = 97;

// Only the fields that vary per book. Every other value in the payload and in the raw inserts is
// constant.
struct Book {
    std::string ean;
    std::string deliveryId;
    std::string title;
    std::string first;
    std::string last;
    std::string position;
};

std::vector<Book> MakeBooks(int count) {
    std::vector<Book> made;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // For i = 7 this gives EAN 9780000000007, delivery id 500007 and last name Author7. Every
        // book's first name is Ada.
        made.push_back({std::to_string(9780000000000LL + i), std::to_string(500'000 + i),
                        "The Collected Works, Volume " + n, "Ada",
                        "Author" + std::to_string(i % kAuthors),
                        "OEBPS/ch" + std::to_string(i % 30) + ".xhtml#point(/1/4/2:17)"});
    }
    return made;
}

// The 5,000-book list is built once and shared by SlowSyncFromReply and RawSqliteFloor. RunChild
// builds its own list of the requested size.
const std::vector<Book>& Books() {
    static const std::vector<Book> books = MakeBooks(kItems);
    return books;
}

// The library as the service describes it: a product with a cover image and a synopsis, and one
// of kAuthors authors.
std::string LockerItemPayload(const Book& book) {
    // The constants here match the constants that RawSqliteFloor writes inline, such as the date
    // added, the category and the file size.
    return "<LockerItem Ean=\"" + book.ean + "\" DateAdded=\"1300000000\" OrderNumber=\"ORD-" +
           book.deliveryId + "\" IsSample=\"0\" DeliveryId=\"" + book.deliveryId +
           "\" CategoryName=\"Book\" DownloadStatus=\"0\" WhiteLabelPartnerID=\"\" "
           "PurchaseStatus=\"Purchased\"><ProductData><product><ean>" +
           book.ean + "</ean><titles><title>" + book.title +
           "</title></titles><contributors><contributor><first>" + book.first + "</first><last>" +
           book.last +
           "</last><job>Author</job></contributor></contributors><images><image><url>"
           "http://img.example/" +
           book.ean +
           "_t.jpg</url><alt_text/><width>60</width><height>90</height><type>"
           "RESULTS_IMAGE</type></image></images><publisher>Harbour Press</publisher>"
           "<published_date>01/02/2003</published_date><synopsis>A short synopsis."
           "</synopsis><file_size>250000</file_size></product></ProductData></LockerItem>";
}

// The slow reply as the service sends it, written out piece by piece as it would arrive.
void WriteSlowReply(const std::vector<Book>& books, std::ostream& out) {
    // The reply has a locker section with one Add per book, then a states section with one Add per
    // book, keyed "locker|" and "state|" plus the delivery id.
    out << synctest::ReplyBuilder().alerts(200).opening() << synctest::SyncStart(kLockerStore.uri);
    for (const Book& book : books) {
        out << synctest::ItemCommand("Add", "locker|" + book.deliveryId, "",
                                     LockerItemPayload(book));
    }
    out << synctest::kSyncEnd << synctest::SyncStart(kStatesStore.uri);
    for (const Book& book : books) {
        out << synctest::ItemCommand(
            "Add", "state|" + book.deliveryId, "",
            synctest::StatePayload(book.ean, book.deliveryId, book.position, 1300000000));
    }
    out << synctest::kSyncEnd << synctest::kReplyEnd;
}

// Builds the whole reply in memory; RunChild instead streams it straight into the reply stream.
std::string SlowReply(const std::vector<Book>& books) {
    std::ostringstream out;
    WriteSlowReply(books, out);
    return std::move(out).str();
}

// A fresh library with the device registered.
struct SyncLibrary {
    // Aborting stops the whole program, because no benchmark here can run without a registered
    // library.
    SyncLibrary() {
        if (!library.opened() || synctest::RegisterDevice() != RC_OK) {
            std::fprintf(stderr, "the library could not be made\n");
            std::abort();
        }
    }
    // As a member, the library is constructed before the constructor body runs, so opened() can be
    // checked there.
    bench::FreshLibrary library;
};

// The reply is built once, outside the timing loop. Each iteration times parsing, applying and
// committing it on a new library.
void SlowSyncFromReply(benchmark::State& state) {
    const std::string reply = SlowReply(Books());
    for (auto _ : state) {
        state.PauseTiming();
        {
            SyncLibrary library;
            state.ResumeTiming();
            SyncSession session(nullptr, nullptr);
            // The slow flag is set before parsing so the reply is applied as a slow
            // synchronisation.
            session.setSlowSync(true);
            SyncReplyHandler* handler = session.parseReply(reply);
            // Fails on a missing handler, a handler that did not finish, or a failed commit.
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
    // Reports the size of the reply that was applied, so throughput can be compared with input
    // size.
    state.counters["reply MB"] = static_cast<double>(reply.size()) / 1e6;
}

// Owns one prepared statement and finalizes it on destruction. Prepare errors are not checked, and
// parameter indexes are 1-based.
struct Prepared {
    sqlite3_stmt* statement = nullptr;
    Prepared(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Prepared() { sqlite3_finalize(statement); }
    void text(int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    }
    void number(int index, std::int64_t value) { sqlite3_bind_int64(statement, index, value); }
    // Resets right after stepping so the next book can bind and run again.
    bool run() {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }
    // Does not reset the statement; the caller must reset it, as the contributor lookup does after
    // reading the id.
    bool row() { return sqlite3_step(statement) == SQLITE_ROW; }
};

void RawSqliteFloor(benchmark::State& state) {
    const auto& books = Books();
    for (auto _ : state) {
        state.PauseTiming();
        {
            SyncLibrary library;
            // The store's connection is closed so that the raw connection writes alone.
            Database::instance()->close();
            sqlite3* db = nullptr;
            sqlite3_open(library.library.path().c_str(), &db);
            state.ResumeTiming();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            {
                // Twelve placeholders, bound 1 to 12 in the loop; every other column is a literal.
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
                // The contributor is looked up first so that books sharing an author reuse one
                // row: with 97 authors, only 97 inserts happen.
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
                    "(?,?,?,'1',?,1300000000,2,'',0,1,'','',0,0,0,'',?)");
                // Seven placeholders. The operation source, the operation and the acked and mapped
                // flags are literals.
                Prepared journal(db,
                                 "insert into tq_client_sync_items (created, modified, "
                                 "data_type, sync_operation_source, data_id, server_id, "
                                 "sync_operation, sync_anchor, acked, mapped, data) values "
                                 "(?,?,?,2,?,?,2,?,0,0,?)");
                // A fixed timestamp keeps every row identical across runs.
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
                    // The product's rowid is read at once, before any other insert changes it; it
                    // feeds the link and the first journal row.
                    const std::int64_t productId = sqlite3_last_insert_rowid(db);

                    findContributor.text(1, book.first);
                    findContributor.text(2, "Author");
                    findContributor.text(3, book.last);
                    std::int64_t contributorId = 0;
                    if (findContributor.row()) {
                        contributorId = sqlite3_column_int64(findContributor.statement, 0);
                    }
                    sqlite3_reset(findContributor.statement);
                    // An id of 0 means the lookup found no row, so the contributor is inserted and
                    // its new rowid used.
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
                    // Two journal rows per book. Data type 1 points at the product row and the
                    // locker server id, and data type 8 points at the state row and the state
                    // server id.
                    for (int table : {1, 8}) {
                        journal.number(1, now);
                        journal.number(2, now);
                        journal.number(3, table);
                        journal.number(4, table == 1 ? productId : stateId);
                        journal.text(5, table == 1 ? lockerId : stateServerId);
                        journal.number(6, now);
                        // Only the product's journal row carries data, the EAN; the state row's
                        // data is an empty string.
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

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
long StatusKb(const std::string& name) {
    // Matches a line only when it starts with the name followed by a colon, so one name cannot
    // match another that begins with it. atol skips the spaces and stops at the " kB" unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return 0;
}

// Written by NoteReceived on each received event. Because the slow reply comes last, the final
// value marks its arrival.
std::chrono::steady_clock::time_point g_slowReplyReceived;

// Always returns 1 and records the time only for the received event.
int NoteReceived(int event, int, int, void*) {
    if (event == SYNC_EVENT_RECEIVED) {
        g_slowReplyReceived = std::chrono::steady_clock::now();  // the last one is the slow reply
    }
    return 1;
}

// main checks for this flag to run RunChild instead of the benchmarks.
constexpr const char* kChildFlag = "--slow-sync-child";

// The child: one whole synchronisation of `count` books; writes "seconds-applying reply-bytes
// resident-kB-before peak-kB" to the result file. Exit status 0 when it was applied.
int RunChild(int count, const char* resultFile) {
    SyncLibrary library;
    SetSyncAccountOperations([] { return true; }, [] { return RC_OK; });
    const std::vector<Book> books = MakeBooks(count);
    // The service as the whole synchronisation meets it: the first message is answered 508,
    // the slow one with the library, written into the reply stream as it would arrive.
    synctest::ScriptedHttpClient service;
    // Captured by reference and filled in while the second reply is written, so it holds the slow
    // reply's size in bytes.
    std::int64_t replyBytes = 0;
    service.replies = {{RC_OK, synctest::ReplyBuilder().alerts(508).text()},
                       {RC_OK, [&](std::ostream& out) {
                            // The size is the stream position after writing minus the position
                            // before, which counts only this reply.
                            const std::streampos start = out.tellp();
                            WriteSlowReply(books, out);
                            replyBytes = static_cast<std::int64_t>(out.tellp() - start);
                        }}};
    // Taken after the books are made but before any reply exists, so the growth beyond it includes
    // the reply text.
    const long beforeKb = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const ResultCode result = SynchronizeLocker(&NoteReceived, nullptr);
    const auto finished = std::chrono::steady_clock::now();
    const long peakKb = StatusKb("VmHWM");
    // Measures from the last received event to the end, covering the application of the slow reply
    // but not the earlier exchange.
    const double seconds = std::chrono::duration<double>(finished - g_slowReplyReceived).count();
    // The four values are read back by SlowSyncAtScale in this same order.
    std::ofstream(resultFile) << seconds << " " << replyBytes << " " << beforeKb << " " << peakKb
                              << "\n";
    return result == RC_OK ? 0 : 1;
}

void SlowSyncAtScale(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The benchmark starts this same executable again in child mode, so each scale runs in a
    // process whose memory figures are its own.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* base = getenv("TMPDIR");
    // mkstemp replaces the trailing XXXXXX in place, which is why the string's writable buffer is
    // passed.
    std::string resultFile = std::string(base && *base ? base : "/tmp") + "/tq-bench-XXXXXX";
    const int fd = mkstemp(resultFile.data());
    if (fd < 0) {
        state.SkipWithError("no result file");
        return;
    }
    // Only the name is needed, so the descriptor is closed at once; the child reopens the file and
    // writes its result there.
    close(fd);
    double seconds = 0, replyBytes = 0, syncKb = 0, peakKb = 0;
    for (auto _ : state) {
        const bench::SpawnRun run =
            bench::Spawn({self, kChildFlag, std::to_string(count), resultFile});
        double applying = 0;
        long before = 0, peak = 0;
        std::int64_t bytes = 0;
        // If the child wrote nothing, the values stay 0 and the byte count of 0 marks the run as
        // failed.
        std::ifstream(resultFile) >> applying >> bytes >> before >> peak;
        if (!run.ok || bytes == 0) {
            state.SkipWithError("the slow reply was not applied");
            break;
        }
        seconds += applying;
        replyBytes = static_cast<double>(bytes);
        // The largest growth across iterations is kept; with one iteration this is that run's
        // value.
        syncKb = std::max(syncKb, static_cast<double>(peak - before));
        peakKb = std::max(peakKb, static_cast<double>(peak));
        // With manual time, the reported time is the child's own measured application time, not
        // the time spent spawning it.
        state.SetIterationTime(applying);
    }
    // The result file is removed even when the loop broke on a failure.
    std::remove(resultFile.c_str());
    const double runs = static_cast<double>(state.iterations());
    // Mean seconds per run divided by the book count, scaled to microseconds. For example, 2 s for
    // 5,000 books gives 400 us per book.
    state.counters["us/book"] = runs > 0 ? seconds / runs / count * 1e6 : 0;
    state.counters["reply MB"] = replyBytes / 1e6;
    // Kilobytes times 1024 gives bytes, and dividing by 1e6 gives decimal megabytes.
    state.counters["sync MB"] = syncKb * 1024 / 1e6;
    state.counters["peak MB"] = peakKb * 1024 / 1e6;
    // For example, a growth of 50,000 kB is 51.2 MB; against a 10 MB reply, that gives 5.12.
    state.counters["x reply"] = replyBytes > 0 ? syncKb * 1024 / replyBytes : 0;
}

}  // namespace

BENCHMARK(SlowSyncFromReply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(RawSqliteFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(SlowSyncAtScale)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv) {
    // Child mode is detected before benchmark::Initialize, so its arguments are never parsed as
    // benchmark flags.
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        return RunChild(std::atoi(argv[2]), argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
