// Listing a library of 10,000 products (one or two contributors each, 600 distinct people) with
// their states: LibraryQuery's full listing and summaries in the library view's three sort
// orders (4 title, 11 author, 17 newest), beside one hand-written statement with joins that
// returns the same data (one row per product with its state columns and its contributors' names
// joined by group_concat), stepped through raw SQLite on its own connection. Compare the times of
// the same sort order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/fresh_library.h"
#include "store/database.h"
#include "store/library_query.h"
#include "store/local_store.h"
#include "store/product.h"
#include "store/statement.h"

namespace {

// The number of products stored. It is also the modulus that spreads the title numbers and the
// creation times, so both cover 0 to 9,999.
constexpr int kProducts = 10'000;

// Builds the benchmark database in one transaction. ready_ turns true only when every insert and
// update and the final commit succeed. On any failure the transaction is rolled back and ready_
// stays false, so every benchmark skips with "no library" and none times a partial library.
class Library {
public:
    Library() {
        Database* database = Database::instance();
        // If the fresh file did not open or no transaction could begin, nothing is written and
        // ready_ stays false.
        if (!file_.opened() || database->beginTransaction() != RC_OK) {
            return;
        }
        for (int i = 0; i < kProducts; ++i) {
            const std::string n = std::to_string(i);
            // These are distinct 13-digit numbers; i = 42 gives 9780000000042. The same string
            // goes into the locker item and into the state's product EAN, and FloorSql joins on
            // that pair (p.locker_item_ean = ps.product_ean).
            const std::string ean = std::to_string(9780000000000LL + i);
            // Given names cycle through 37 values and family names through at most 500. For i = 1
            // this gives Given1 Family419, because 7919 % 500 = 419.
            ContributorList contributors = {std::make_shared<Contributor>(
                "Given" + std::to_string(i % 37), "Family" + std::to_string((i * 7919) % 500),
                "Author")};
            // Every third product (i = 0, 3, …, 9999) also gets an editor, one of 100 names. That
            // makes 3,334 products with two contributors and 6,666 with one.
            if (i % 3 == 0) {
                contributors.push_back(std::make_shared<Contributor>(
                    "Ed", "Editor" + std::to_string(i % 100), "Editor"));
            }
            // 104729 shares no factor with 10,000, so (i * 104729) % kProducts takes each value
            // from 0 to 9,999 exactly once. Title order is therefore shuffled against insertion
            // order; i = 1 gives "Volume 4729 of the works".
            StandardProduct book(
                ean,
                {"Volume " + std::to_string((i * 104729) % kProducts) + " of the works",
                 "A subtitle"},
                std::move(contributors), "Harbour Press",
                "A synopsis of book " + n + std::string(300, 's'),
                std::make_unique<ProductImage>("http://img.example/" + ean + "_t.jpg", "", 60, 90),
                std::make_unique<ProductImage>("http://img.example/" + ean + "_c.jpg", "", 300,
                                               450));
            // Publication times spread over 100,000 seconds. The largest product, 9999 * 31 =
            // 309,969, fits easily in an int.
            book.setPublished(1'200'000'000 + (i * 31) % 100'000);
            book.setFileSize(250'000 + i);
            auto item = std::make_unique<LockerItem>();
            item->setEan(ean);
            item->setDeliveryId(std::to_string(500'000 + i));
            item->setOrderNumber("ORD-" + n);
            book.setLockerItem(std::move(item));
            // A return of 0 from insert is taken as failure.
            if (book.insert() == 0) {
                database->rollbackTransaction();
                return;  // not ready: the benchmarks report the failure
            }
            // Spread the creation times so that sort 17 has work to do.
            book.setCreated(1'300'000'000 + (i * 7) % kProducts);
            // The creation time is set after insert and written with update, so the value stored
            // is this spread one.
            if (book.update() != RC_OK) {
                database->rollbackTransaction();
                return;
            }
            // Each product gets one state whose delivery id matches its locker item. A lending
            // state of 1 is neither 3 nor 6, so FloorSql's where clause keeps every product.
            ProductState state;
            state.setProductEan(ean);
            state.setDeliveryId(std::to_string(500'000 + i));
            state.setLockerStatus(1);
            state.setLendingState(1);
            state.setReadingPosition("OEBPS/ch" + std::to_string(i % 30) +
                                     ".xhtml#point(/1/4/2:17)");
            if (state.insert() == 0) {
                database->rollbackTransaction();
                return;
            }
        }
        // The commit alone decides readiness once every row went in.
        ready_ = database->commitTransaction() == RC_OK;
    }
    bool ready() const { return ready_; }
    // RunFloor opens its own read-only SQLite connection on this file.
    const std::string& path() const { return file_.path(); }

private:
    bench::FreshLibrary file_;
    bool ready_ = false;
};

// The function-local static is built on the first call. Every benchmark makes that call before its
// timing loop, so building the library is never timed.
Library& TheLibrary() {
    static Library library;
    return library;
}

// Both paths share LibraryQuery's ordering text, so the SQL statement and the query sort the same
// way for the same argument.
const char* OrderBy(int sort) {
    return LibraryQuery::orderByText(sort);
}

// Both forms read the same state columns. They differ only in the product columns: summary takes
// ten. The left joins keep products with no contributor. group by p.rowid folds the one or two
// contributor rows into a single row per product, and group_concat joins their names with ", "
// (for i = 0, Given0 Family0 and Ed Editor0).
std::string FloorSql(bool summary, int sort) {
    const std::string productColumns =
        summary ? "p.rowid, p.ean, p.titles, p.thumb_image, p.type, p.subscription_ean, "
                  "p.subscription, p.file_size, p.locker_item_ean, p.locker_item_sample"
                : "p.rowid, p.ean, p.titles, p.publisher, p.created, p.synopsis, p.published, "
                  "p.thumb_image, p.cover_image, p.product_code, p.type, p.subscription_ean, "
                  "p.subscription, p.sideloaded, p.file_size, p.local_filename, p.is_3gwl, "
                  "p.is_free_product, p.is_loanable, p.current_issue_ean, p.current_issue_date, "
                  "p.locker_item_ean, p.locker_item_date_added, p.locker_item_download_status, "
                  "p.locker_item_sample, p.locker_item_order_number, p.locker_item_delivery_id, "
                  "p.locker_item_category_name, p.locker_item_purchase_status, "
                  "p.locker_item_white_label_partner_id";
    return "select " + productColumns +
           ", ps.rowid, ps.created, ps.modified, ps.product_ean, ps.delivery_id, "
           "ps.reading_position, ps.reading_position_timestamp, ps.rating, ps.locker_status, "
           "ps.lend_id, ps.lendable, ps.lending_state, ps.lendee, ps.lender, ps.offer_expires, "
           "ps.lend_started, ps.lend_expires, ps.application_data, "
           "group_concat(c.firstname || ' ' || c.lastname, ', ') "
           "from tq_client_products p join tq_client_product_states ps on p.locker_item_ean = "
           "ps.product_ean left join tq_client_product_contributor pc on pc.product_id = "
           "p.rowid left join tq_client_contributor c on c.id = pc.contributor_id where "
           "(ps.lending_state != 3 and ps.lending_state != 6) group by p.rowid" +
           std::string(OrderBy(sort));
}

void RunFloor(benchmark::State& state, bool summary) {
    Library& library = TheLibrary();
    sqlite3* connection = nullptr;
    // Passing nullptr to sqlite3_close is a harmless no-op in SQLite, so the skip path can close
    // whether or not the open produced a handle.
    if (!library.ready() || sqlite3_open_v2(library.path().c_str(), &connection,
                                            SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("no library");
        sqlite3_close(connection);
        return;
    }
    const std::string sql = FloorSql(summary, static_cast<int>(state.range(0)));
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // The statement is prepared and finalized inside each iteration, so its preparation is
        // part of every timed run.
        sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
        size_t bytes = 0;
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                // Asking for each column as text makes SQLite convert every value, and
                // sqlite3_column_bytes then gives that text's length. The sum goes to
                // DoNotOptimize, so none of the reads can be dropped.
                sqlite3_column_text(statement, column);
                bytes += static_cast<size_t>(sqlite3_column_bytes(statement, column));
            }
            ++rows;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(connection);
    // This reports the row count of the last iteration: 10,000 when every product passed the
    // filter.
    state.counters["rows"] = static_cast<double>(rows);
}

void RunQuery(benchmark::State& state, bool summary) {
    if (!TheLibrary().ready()) {
        state.SkipWithError("no library");
        return;
    }
    const int sort = static_cast<int>(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        // Both calls take the same fixed arguments apart from the sort under test.
        ProductVector products = summary ? LibraryQuery::getProductSummaries(0, 5, sort, 2, 2)
                                         : LibraryQuery::getProducts(0, 5, sort, 2, 2);
        rows = products.size();
        benchmark::DoNotOptimize(products.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// What the listing would add by reading each product's state and contributors with a statement
// per row (two statements for each of the 10,000 rows), for comparison.
void BM_TwoStatementsPerRow(benchmark::State& state) {
    if (!TheLibrary().ready()) {
        state.SkipWithError("no library");
        return;
    }
    // The product list is read once, outside the timing. Each timed pass then does one
    // ProductState lookup per product, plus one prepare, bind and step of the contributor
    // statement.
    const ProductVector products = LibraryQuery::getProductSummaries(0, 5, SORT_NONE, 2, 2);
    const std::string contributors =
        "select firstname, lastname, job, c.rowid from tq_client_contributor c, "
        "tq_client_product_contributor pc where pc.contributor_id = c.id and pc.product_id = ?";
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& product : products) {
            found += ProductState::findByProductEan(product->ean()) ? 1 : 0;
            std::unique_ptr<Statement> statement;
            if (Database::instance()->prepare(contributors, statement) == RC_OK) {
                statement->bindInt64(product->id());
                while (statement->step()) {
                    // Hits and last-name lengths are summed only so the work has a result that
                    // cannot be optimized away.
                    found += statement->columnText(1).size();
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = static_cast<double>(products.size());
}

void BM_FloorSqlFull(benchmark::State& state) {
    RunFloor(state, false);
}
void BM_LibraryQueryFull(benchmark::State& state) {
    RunQuery(state, false);
}
void BM_FloorSqlSummary(benchmark::State& state) {
    RunFloor(state, true);
}
void BM_LibraryQuerySummaries(benchmark::State& state) {
    RunQuery(state, true);
}

}  // namespace

// UseRealTime makes wall-clock time, not CPU time, decide the iteration count and appear in the
// report. The Arg values are the sort orders passed to state.range(0).
BENCHMARK(BM_TwoStatementsPerRow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSqlFull)->Arg(4)->Arg(11)->Arg(17)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryQueryFull)
    ->Arg(4)
    ->Arg(11)
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FloorSqlSummary)
    ->Arg(4)
    ->Arg(11)
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibraryQuerySummaries)
    ->Arg(4)
    ->Arg(11)
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Google Benchmark's macro supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
