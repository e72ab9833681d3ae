#pragma once

// One row of the library list: what the row shows and what a tap on it acts on. Book rows are
// built from the store's products; the placeholder row stands for the account nobody signed
// in with yet.

#include <memory>
#include <string>

#include "controls/bitmap_buffer.h"
#include "platform/base/win_types.h"

class Product;

enum LibraryRowKind : int {
    ROW_HIDDEN = -1,  // a product the list leaves out
    ROW_BOOK = 0,
    ROW_PLACEHOLDER = 1,
    ROW_PERIODICAL_D8 = 2,
    ROW_PERIODICAL_DX = 3,
};

enum LibraryDownloadState : int {
    DOWNLOAD_PRESENT = 0,
    DOWNLOAD_PENDING = 1,  // downloading or queued
    DOWNLOAD_MISSING = 2,
};

struct LibraryItem {
    // The placeholder row's own picture. Book rows draw the cover manager's shared thumbnail
    // at once and keep nothing.
    std::unique_ptr<CBitmapBuffer> image;
    // The thumbnail's URL; for the placeholder row the address of its picture.
    std::wstring url;
    // The picture came from a file (no download pending).
    bool loaded = false;
    std::wstring title;
    std::wstring authorLine;
    std::wstring kindLabel;
    int rowKind = ROW_BOOK;
    // The EAN that names the row's book file, its downloads and its product
    // (TQServer::GetBookEan): a sample's differs from its product's own.
    std::string ean;
    int downloadState = DOWNLOAD_MISSING;
    UINT badgeImageId = 0;
};

// The row kind a product is listed as, or ROW_HIDDEN: subscriptions (their issues are listed),
// products without a file to download, unknown types and one EAN that the store reserves.
int LibraryRowKindOf(const Product& product);
