#pragma once

// Codes of the library queries, passed as plain ints in the order locker status, product type,
// sort, sideloaded, subscription.

// The product classes as stored in the "type" column, and the "any type" filter.
enum ProductType : int {
    PRODUCT_STANDARD = 1,
    PRODUCT_PERIODICAL_DX = 2,
    PRODUCT_PERIODICAL_D8 = 3,
    PRODUCT_TYPE_ANY = 5,
};

// Order of a listing. Codes without an order (among them SORT_NONE) keep the database's order.
enum SortOrder : int {
    SORT_NONE = 1,
    SORT_TITLE_ASC = 4,
    SORT_TITLE_DESC = 5,
    SORT_PUBLISHED_ASC = 7,
    SORT_PUBLISHED_DESC = 8,
    SORT_CONTRIBUTOR_ASC = 11,
    SORT_CONTRIBUTOR_DESC = 12,
    SORT_CREATED_DESC = 17,
    SORT_CREATED_ASC = 18,
    SORT_STATE_MODIFIED_DESC = 19,
    SORT_STATE_MODIFIED_ASC = 20,
    SORT_LAST_READ_DESC = 21,
    SORT_LAST_READ_ASC = 22,
};

// The service's display status of a product; other codes filter nothing.
enum LockerStatusFilter : int {
    LOCKER_STATUS_ANY = 0,
    LOCKER_STATUS_1 = 1,
    LOCKER_STATUS_3 = 3,
};

enum SideloadedFilter : int {
    SIDELOADED_EXCLUDED = 0,
    SIDELOADED_ONLY = 1,
    SIDELOADED_ANY = 2,
};

enum SubscriptionFilter : int {
    SUBSCRIPTIONS_EXCLUDED = 0,
    // Subscriptions, issues whose subscription is not in the library, and standard products.
    SUBSCRIPTIONS_AND_ORPHAN_ISSUES = 1,
    SUBSCRIPTIONS_ANY = 2,
};
