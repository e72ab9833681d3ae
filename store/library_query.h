#pragma once

// The library as lists of products. Every statement joins the products with their state rows on
// the locker-item EAN, so a product without a state row is never listed or found. Codes are
// those of store/library_codes.h, taken in the order locker status, type, sort, sideloaded,
// subscription.

#include <string>
#include <vector>

#include "store/product.h"
#include "store/result_code.h"

class LibraryQuery {
public:
    // Every listing sets `outcome` (when given): RC_OK, or RC_DB_ERROR when the library could
    // not be read (the list is then empty, and does not mean an empty library).

    // Full products: every stored column, contributors, locker item and state. Products whose
    // lending state is PendingBorrow or Viewed are left out.
    static ProductVector getProducts(int lockerStatus, int productType, int sortOrder,
                                     int sideloaded, int subscription,
                                     ResultCode* outcome = nullptr);
    // Products for the library list: EAN, titles, thumbnail, type, subscription EAN and flag,
    // file size, contributors, the locker item's EAN and sample flag, and the state.
    static ProductVector getProductSummaries(int lockerStatus, int productType, int sortOrder,
                                             int sideloaded, int subscription,
                                             ResultCode* outcome = nullptr);

    // Runs the full or summary statement with a condition over "p" (products) and "ps" (states)
    // (empty for none) and a sort code. Each "?" in the condition takes the next of
    // `parameters`, bound as text: outside text never becomes part of the SQL.
    static ProductVector queryProducts(const std::string& condition, int sortOrder,
                                       const std::vector<std::string>& parameters = {},
                                       ResultCode* outcome = nullptr);
    static ProductVector querySummaries(const std::string& condition, int sortOrder,
                                        const std::vector<std::string>& parameters = {},
                                        ResultCode* outcome = nullptr);

    // Append the clause of a code; codes without a clause append nothing.
    static void lockerStatusClause(std::string& out, int code);
    static void sideloadedClause(std::string& out, int code);
    static void subscriptionClause(std::string& out, int code);
    // The ORDER BY text of a sort code ("" for codes without one).
    static const char* orderByText(int sortOrder);
    // The condition of the two list operations.
    static std::string listCondition(int lockerStatus, int productType, int sideloaded,
                                     int subscription);
};
