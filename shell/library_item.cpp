#include "shell/library_item.h"

#include "store/product.h"

namespace {

// A product the store hands to every account; it is never a book of the user's own.
constexpr const char* kReservedEan = "9780877797753";

}  // namespace

int LibraryRowKindOf(const Product& product) {
    int kind = ROW_HIDDEN;
    switch (product.getType()) {
        case PRODUCT_STANDARD:
            kind = ROW_BOOK;
            break;
        case PRODUCT_PERIODICAL_DX:
        case PRODUCT_PERIODICAL_D8:
            if (!static_cast<const PeriodicalProduct&>(product).isSubscription()) {
                kind = product.getType() == PRODUCT_PERIODICAL_DX ? ROW_PERIODICAL_DX
                                                                  : ROW_PERIODICAL_D8;
            }
            break;
        default:
            break;
    }
    if (product.fileSize() == 0 || product.ean() == kReservedEan) {
        return ROW_HIDDEN;
    }
    return kind;
}
