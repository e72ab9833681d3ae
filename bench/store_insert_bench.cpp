// Inserting a library: 10,000 products with their state rows in one transaction, through the
// store (records to column maps to generated SQL) and through raw SQLite (one prepared statement
// per table, bound and stepped in a loop), on fresh files in a temporary folder. The store runs
// with and without reuse of prepared statements. Compare the rows/s counters.
//
// Then the open check on such a library: the store's whole open (SQLite's full integrity check,
// bounded at two seconds, a write taken back, the schema checked) beside its raw SQLite floor
// (open, the full integrity check, close) and the quick check it replaced, which does not
// compare indexes with their tables.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_library.h"
#include "foundation/conversions.h"
#include "store/database.h"
#include "store/local_store.h"
#include "store/record.h"

namespace {

// Each store or raw insert iteration writes two rows per product, so 20,000 rows per run.
constexpr int kProducts = 10'000;

// One book of the library as the service describes it.
struct BookRow {
    std::string ean;
    std::string titles;
    std::string publisher;
    std::string synopsis;
    std::string thumb;
    std::string cover;
    std::string author;
    std::int64_t published;
    std::int64_t fileSize;
    std::int64_t dateAdded;
    std::string orderNumber;
    std::string deliveryId;
    std::string position;
};

// Values vary with i so that no two rows share an EAN, order number or delivery id. For example, i
// = 42 gives EAN 9780000000042, delivery id 500042 and author Author42.
std::vector<BookRow> MakeBooks() {
    std::vector<BookRow> books;
    books.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        const std::string n = std::to_string(i);
        BookRow book;
        book.ean = std::to_string(9780000000000LL + i);
        book.titles = "[\"The Collected Works, Volume " + n + "\"]";
        book.publisher = "Harbour Press";
        // The repeated 400 characters give every row a text column of realistic size, so the
        // synopsis is about 430 bytes.
        book.synopsis = "A long synopsis of book " + n + std::string(400, 's');
        book.thumb = "{\"url\":\"http://img.example/" + book.ean +
                     "_t.jpg\",\"alt\":\"\",\"width\":60,\"height\":90}";
        book.cover = "{\"url\":\"http://img.example/" + book.ean +
                     "_c.jpg\",\"alt\":\"\",\"width\":300,\"height\":450}";
        // i % 97 yields only 97 distinct authors, so contributor_sort values repeat across the
        // library.
        book.author = "Author" + std::to_string(i % 97);
        book.published = 1'200'000'000 + i;
        book.fileSize = 250'000 + i;
        book.dateAdded = 1'300'000'000 + i;
        book.orderNumber = "ORD-" + n;
        book.deliveryId = std::to_string(500'000 + i);
        // i % 30 spreads reading positions over 30 chapter files.
        book.position = "OEBPS/ch" + std::to_string(i % 30) + ".xhtml#point(/1/4/2:17)";
        books.push_back(std::move(book));
    }
    return books;
}

// The books are built once, on the first call, and shared by every benchmark here, so building
// them is never inside the timed region.
const std::vector<BookRow>& Books() {
    static const std::vector<BookRow> books = MakeBooks();
    return books;
}

// The products row keys that the product model writes for a store book with a locker item.
class BenchProduct : public Record {
public:
    // Holds a reference, not a copy, so the book must outlive the record; the books from Books()
    // are static.
    explicit BenchProduct(const BookRow& book) : book_(book) {}
    TableId tableId() const override { return TABLE_PRODUCTS; }
    void toMap(ColumnMap& map) const override {
        // The base class fills its columns first, so any key assigned below replaces a base value
        // of the same name.
        Record::toMap(map);
        map["ean"] = book_.ean;
        map["type"] = Int64ToString(1);
        map["contributor_sort"] = book_.author;
        map["titles"] = book_.titles;
        map["publisher"] = book_.publisher;
        map["synopsis"] = book_.synopsis;
        map["thumb_image"] = book_.thumb;
        map["cover_image"] = book_.cover;
        map["published"] = Int64ToString(book_.published);
        map["product_code"] = "EBOOK";
        map["is_free_product"] = BoolToString(false);
        map["is_loanable"] = BoolToString(true);
        map["is_3gwl"] = BoolToString(false);
        map["sideloaded"] = BoolToString(false);
        map["local_filename"] = "";
        map["file_size"] = Int64ToString(book_.fileSize);
        map["locker_item_ean"] = book_.ean;
        map["locker_item_date_added"] = Int64ToString(book_.dateAdded);
        map["locker_item_download_status"] = BoolToString(false);
        map["locker_item_order_number"] = book_.orderNumber;
        map["locker_item_sample"] = BoolToString(false);
        map["locker_item_delivery_id"] = book_.deliveryId;
        map["locker_item_category_name"] = "Books";
        map["locker_item_purchase_status"] = "Purchased";
        map["locker_item_white_label_partner_id"] = "";
    }

private:
    // A reference member keeps the record cheap to construct once per book inside the timed loop.
    const BookRow& book_;
};

// The state row keys that the product state writes.
class BenchState : public Record {
public:
    explicit BenchState(const BookRow& book) : book_(book) {}
    TableId tableId() const override { return TABLE_PRODUCT_STATES; }
    void toMap(ColumnMap& map) const override {
        // As in BenchProduct, the base columns go in first and the state columns follow.
        Record::toMap(map);
        map["product_ean"] = book_.ean;
        map["locker_status"] = Int64ToString(1);
        map["reading_position"] = book_.position;
        map["reading_position_timestamp"] = Int64ToString(book_.dateAdded);
        map["rating"] = Int64ToString(0);
        map["lend_id"] = "";
        map["lendable"] = BoolToString(true);
        map["lending_state"] = Int64ToString(1);
        map["lendee"] = "";
        map["lender"] = "";
        map["offer_expires"] = Int64ToString(0);
        map["lend_started"] = Int64ToString(0);
        map["lend_expires"] = Int64ToString(0);
        map["application_data"] = "";
        map["delivery_id"] = book_.deliveryId;
    }

private:
    const BookRow& book_;
};

// Each iteration times only the transaction on a newly made library. Making the library and
// setting the cache capacity are paused, and the library's teardown also runs while paused.
void StoreInsert(benchmark::State& state, size_t cacheCapacity) {
    const auto& books = Books();
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::FreshLibrary library;
            // The capacity is 0 for the fresh-statements variant and 64 for the reused variant; it
            // is set after the library is made, on the shared database instance.
            Database::instance()->setStatementCacheCapacity(cacheCapacity);
            LocalStore& store = *LocalStore::instance();
            state.ResumeTiming();
            if (store.beginTransaction() != RC_OK) {
                state.SkipWithError("begin failed");
                // Breaking here leaves the state loop with timing resumed, and the library is
                // destroyed as the scope ends.
                break;
            }
            for (const BookRow& book : books) {
                BenchProduct product(book);
                BenchState productState(book);
                // An insert result of 0 counts as failure. This break leaves only the book loop,
                // so the commit below is still attempted.
                if (product.insert() == 0 || productState.insert() == 0) {
                    state.SkipWithError("insert failed");
                    break;
                }
            }
            if (store.commitTransaction() != RC_OK) {
                state.SkipWithError("commit failed");
            }
            // Timing is paused before the closing brace so that destroying the library and its
            // files is not measured.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // Counts two rows per book for each iteration. With 5 iterations, 100,000 rows are divided by
    // the measured time to give rows per second.
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * kProducts * state.iterations(), benchmark::Counter::kIsRate);
}

// The index is pre-incremented because SQLite parameters are 1-based: starting from 0, the first
// call binds parameter 1. SQLITE_STATIC tells SQLite to keep the pointer rather than copy the
// text.
void BindText(sqlite3_stmt* statement, int& index, const std::string& text) {
    sqlite3_bind_text(statement, ++index, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

// Shares the running index with BindText, so the calls must follow the placeholder order exactly.
void BindInt(sqlite3_stmt* statement, int& index, std::int64_t value) {
    sqlite3_bind_int64(statement, ++index, value);
}

void RawInsert(benchmark::State& state) {
    const auto& books = Books();
    // The 27 columns are listed alphabetically, and the binds in the loop follow this same order
    // one for one. Adding a column means adding a bind at the matching position.
    const std::string productSql =
        "insert into tq_client_products (cover_image,contributor_sort,created,ean,file_size,"
        "is_3gwl,is_free_product,is_loanable,local_filename,locker_item_category_name,"
        "locker_item_date_added,locker_item_delivery_id,locker_item_download_status,"
        "locker_item_ean,locker_item_order_number,locker_item_purchase_status,locker_item_sample,"
        "locker_item_white_label_partner_id,modified,product_code,published,publisher,sideloaded,"
        "synopsis,thumb_image,titles,type) values "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // Seventeen columns, also alphabetical, and bound in that order below.
    const std::string stateSql =
        "insert into tq_client_product_states (application_data,created,delivery_id,lend_expires,"
        "lend_id,lend_started,lendable,lendee,lender,lending_state,locker_status,modified,"
        "offer_expires,product_ean,rating,reading_position,reading_position_timestamp) values "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // Bound for every column that the store path writes as an empty string.
    const std::string empty;
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::FreshLibrary library;
            // The store's shared connection is closed so that this raw connection is the only one
            // working on the file.
            Database::instance()->close();
            sqlite3* db = nullptr;
            sqlite3_open_v2(library.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // Preparing the two statements falls inside the timed region, just as the store's
            // statement handling does.
            state.ResumeTiming();
            sqlite3_stmt* product = nullptr;
            sqlite3_stmt* productState = nullptr;
            sqlite3_prepare_v2(db, productSql.c_str(), -1, &product, nullptr);
            sqlite3_prepare_v2(db, stateSql.c_str(), -1, &productState, nullptr);
            // All 20,000 inserts go into one transaction, matching the store path.
            sqlite3_exec(db, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr);
            for (const BookRow& book : books) {
                // One timestamp per book serves as both created and modified for its product and
                // its state.
                const std::int64_t now = NowUnixSeconds();
                int i = 0;
                BindText(product, i, book.cover);
                BindText(product, i, book.author);
                BindInt(product, i, now);
                BindText(product, i, book.ean);
                BindInt(product, i, book.fileSize);
                // is_3gwl, is_free_product and is_loanable are bound as 0, 0, 1, matching the
                // false, false, true of BenchProduct.
                BindInt(product, i, 0);
                BindInt(product, i, 0);
                BindInt(product, i, 1);
                BindText(product, i, empty);
                BindText(product, i, "Books");
                BindInt(product, i, book.dateAdded);
                BindText(product, i, book.deliveryId);
                BindInt(product, i, 0);
                BindText(product, i, book.ean);
                BindText(product, i, book.orderNumber);
                BindText(product, i, "Purchased");
                BindInt(product, i, 0);
                BindText(product, i, empty);
                BindInt(product, i, now);
                BindText(product, i, "EBOOK");
                BindInt(product, i, book.published);
                BindText(product, i, book.publisher);
                BindInt(product, i, 0);
                BindText(product, i, book.synopsis);
                BindText(product, i, book.thumb);
                BindText(product, i, book.titles);
                BindInt(product, i, 1);
                // A failed step records an error but the loop goes on, so the timing still covers
                // every book.
                if (sqlite3_step(product) != SQLITE_DONE) {
                    state.SkipWithError("product insert failed");
                }
                // Resetting lets the statement be stepped again. Bindings persist until they are
                // rebound by the next book.
                sqlite3_reset(product);

                // The index restarts at 0 so the state statement binds from parameter 1.
                i = 0;
                BindText(productState, i, empty);
                BindInt(productState, i, now);
                BindText(productState, i, book.deliveryId);
                BindInt(productState, i, 0);
                BindText(productState, i, empty);
                BindInt(productState, i, 0);
                BindInt(productState, i, 1);
                BindText(productState, i, empty);
                BindText(productState, i, empty);
                BindInt(productState, i, 1);
                BindInt(productState, i, 1);
                BindInt(productState, i, now);
                BindInt(productState, i, 0);
                BindText(productState, i, book.ean);
                BindInt(productState, i, 0);
                BindText(productState, i, book.position);
                BindInt(productState, i, book.dateAdded);
                if (sqlite3_step(productState) != SQLITE_DONE) {
                    state.SkipWithError("state insert failed");
                }
                sqlite3_reset(productState);
            }
            sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
            sqlite3_finalize(product);
            sqlite3_finalize(productState);
            // Closing the connection and removing the library both happen while timing is paused.
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * kProducts * state.iterations(), benchmark::Counter::kIsRate);
}

// The two store variants differ only in the statement cache capacity passed to StoreInsert.
void BM_StoreInsertFreshStatements(benchmark::State& state) {
    StoreInsert(state, 0);
}
void BM_StoreInsertReusedStatements(benchmark::State& state) {
    StoreInsert(state, 64);
}
void BM_RawSqliteInsert(benchmark::State& state) {
    RawInsert(state);
}

// A library of 10,000 books with their states, made once through the store and kept for the
// open-check benchmarks.
const std::string& TenThousandBookLibrary() {
    // Removed with its folder when the program ends.
    static const std::unique_ptr<bench::FreshLibrary> library = [] {
        // Making the library first gives the store an open database for the transaction below.
        auto made = std::make_unique<bench::FreshLibrary>();
        LocalStore& store = *LocalStore::instance();
        bool stored = store.beginTransaction() == RC_OK;
        for (const BookRow& book : Books()) {
            BenchProduct product(book);
            BenchState productState(book);
            // After the first failure, short-circuiting skips every remaining insert but the loop
            // still runs to the end.
            stored = stored && product.insert() != 0 && productState.insert() != 0;
        }
        // The commit is called first so that it runs even when an insert failed.
        stored = store.commitTransaction() == RC_OK && stored;
        // Closing here means each open-check benchmark starts from a closed database.
        Database::instance()->close();
        // On failure the library is dropped and its folder removed, so the path below comes back
        // empty.
        return stored ? std::move(made) : nullptr;
    }();
    // An empty path tells the open-check benchmarks that the library could not be made.
    static const std::string none;
    return library ? library->path() : none;
}

void BM_StoreOpenCheck(benchmark::State& state) {
    const std::string& path = TenThousandBookLibrary();
    for (auto _ : state) {
        // Each iteration is one complete open of the 10,000-book library followed by a close, so
        // the time covers the store's whole open.
        if (path.empty() || Database::instance()->open(path) != RC_OK) {
            state.SkipWithError("the library did not open healthy");
            break;
        }
        Database::instance()->close();
    }
}

void RawCheck(benchmark::State& state, const char* pragma) {
    const std::string& path = TenThousandBookLibrary();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* check = nullptr;
        // The chain stops at the first step that fails. finalize and close accept null handles, so
        // they run whatever stage was reached.
        bool ok = !path.empty() &&
                  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, pragma, -1, &check, nullptr) == SQLITE_OK &&
                  sqlite3_step(check) == SQLITE_ROW &&
                  std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("the raw check failed");
            break;
        }
    }
}

void BM_RawSqliteIntegrityCheck(benchmark::State& state) {
    RawCheck(state, "PRAGMA integrity_check(1)");
}
void BM_RawSqliteQuickCheck(benchmark::State& state) {
    RawCheck(state, "PRAGMA quick_check(1)");
}

// Iterations are fixed because each insert iteration builds a whole library. Real time is used so
// that disk waits are counted.
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StoreInsertFreshStatements)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_StoreInsertReusedStatements)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_StoreOpenCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RawSqliteIntegrityCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RawSqliteQuickCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
