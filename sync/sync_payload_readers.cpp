/*
 * Turns the service's payload XML into store objects, with one SaxReader per payload kind. Each
 * reader tracks its element path with pushPath and popPath and matches it with pathIs. Readers of
 * attribute-carried payloads copy the attributes into a ColumnMap at the matching start tag.
 * Locker items and bookmarks are built at once from that map; a state is built only at its root's
 * end tag. AnnotationItemReader instead reads element text at each end tag. LockerItemReader hands
 * the ProductData subtree to a ProductReader child and joins that child's first product with the
 * locker item. Each take method moves its result out, so a second call yields null.
 */
#include "sync/sync_payload_readers.h"

#include <cstdlib>

#include "foundation/conversions.h"
#include "store/locker_item.h"
#include "sync/product_reader.h"

LockerItemReader::LockerItemReader() = default;
LockerItemReader::~LockerItemReader() = default;

void LockerItemReader::startElement(const char* name, AttributeList list) {
    pushPath(name);
    // When forwardStart reports that it handled the element, this reader does nothing more with
    // it.
    if (forwardStart(name, list)) {
        return;
    }
    if (pathIs("/LockerItem/ProductData")) {
        // The child is created on ProductData's own start tag, which is not forwarded to it.
        setChild(std::make_unique<ProductReader>());
    } else if (pathIs("/LockerItem")) {
        // The map is cleared first so that a second LockerItem takes nothing from the first one's
        // attributes.
        attributes_.clear();
        attributes(attributes_, list);
        lockerItem_ = std::make_unique<LockerItem>();
        // DateAdded goes through StringToInt64, IsSample and DownloadStatus go through ParseBool,
        // and every other attribute is kept as text.
        lockerItem_->setEan(attributes_["Ean"]);
        lockerItem_->setDateAdded(StringToInt64(attributes_["DateAdded"]));
        lockerItem_->setOrderNumber(attributes_["OrderNumber"]);
        lockerItem_->setSample(ParseBool(attributes_["IsSample"]));
        lockerItem_->setDeliveryId(attributes_["DeliveryId"]);
        lockerItem_->setCategoryName(attributes_["CategoryName"]);
        lockerItem_->setDownloadStatus(ParseBool(attributes_["DownloadStatus"]));
        lockerItem_->setWhiteLabelPartnerId(attributes_["WhiteLabelPartnerID"]);
        lockerItem_->setPurchaseStatus(attributes_["PurchaseStatus"]);
    }
}

void LockerItemReader::endElement(const char* name) {
    // ProductData's end tag is tested before anything is forwarded, because this end tag belongs
    // to this reader, not to the child.
    if (pathIs("/LockerItem/ProductData")) {
        std::unique_ptr<SaxReader> child = takeChild();
        auto* products = dynamic_cast<ProductReader*>(child.get());
        if (products && !products->products().empty()) {
            // Only the first product is kept; any later ones are destroyed along with the child at
            // the end of this block.
            product_ = std::move(products->products().front());
        }
        // Without a product the locker item has nothing to belong to: nothing is applied.
        if (product_ && lockerItem_) {
            // The locker item moves into the product, so lockerItem_ is null afterwards and a
            // later ProductData has nothing to attach.
            product_->setLockerItem(std::move(lockerItem_));
        }
    } else {
        forwardEnd(name);
    }
    popPath();
}

void LockerStateDataReader::startElement(const char* name, AttributeList list) {
    pushPath(name);
    if (pathIs("/LockerStateData")) {
        // Each element's attributes wait in their own map, because the state is built only when
        // the root closes.
        stateAttributes_.clear();
        attributes(stateAttributes_, list);
    } else if (pathIs("/LockerStateData/ReadingPosition")) {
        positionAttributes_.clear();
        attributes(positionAttributes_, list);
    } else if (pathIs("/LockerStateData/LendingData")) {
        lendingAttributes_.clear();
        attributes(lendingAttributes_, list);
    }
}

void LockerStateDataReader::endElement(const char*) {
    if (pathIs("/LockerStateData")) {
        // The state is built at the root's end tag, by which point the attributes of
        // ReadingPosition and LendingData have both been read.
        state_ = std::make_unique<ProductState>();
        state_->setProductEan(stateAttributes_["Ean"]);
        state_->setReadingPosition(positionAttributes_["Offset"]);
        state_->setReadingPositionTimestamp(StringToInt64(positionAttributes_["LastUpdated"]));
        state_->setRating(std::atoi(stateAttributes_["Rating"].c_str()));
        state_->setLockerStatus(StringToInt(stateAttributes_["DisplayStatus"]));
        state_->setLastDownload(StringToInt64(stateAttributes_["LastDownload"]));
        state_->setDeliveryId(stateAttributes_["DeliveryId"]);
        state_->setLendable(ParseBool(lendingAttributes_["Lendable"]));
        state_->setLendId(lendingAttributes_["LendId"]);
        // The lending State goes through ParseLendingState, and each lending time goes through
        // StringToInt64.
        state_->setLendingState(ParseLendingState(lendingAttributes_["State"]));
        state_->setOfferExpires(StringToInt64(lendingAttributes_["OfferEnd"]));
        state_->setLendStarted(StringToInt64(lendingAttributes_["LendStart"]));
        state_->setLendExpires(StringToInt64(lendingAttributes_["ExpirationDate"]));
        state_->setLendee(lendingAttributes_["Lendee"]);
        state_->setLender(lendingAttributes_["Lender"]);
    }
    popPath();
}

void BookmarkReader::startElement(const char* name, AttributeList list) {
    pushPath(name);
    if (pathIs("/Bookmark")) {
        attributes_.clear();
        attributes(attributes_, list);
        // The bookmark is complete at its start tag, so endElement only pops the path. Of the
        // attributes the writer sends, only StartAbs, Ean and Id are read here.
        bookmark_ = std::make_unique<Bookmark>();
        bookmark_->setPosition(attributes_["StartAbs"]);
        bookmark_->setProductEan(attributes_["Ean"]);
        bookmark_->setServerId(attributes_["Id"]);
    }
}

void BookmarkReader::endElement(const char*) {
    popPath();
}

void AnnotationItemReader::startElement(const char* name, AttributeList) {
    pushPath(name);
    if (pathIs("/AnnotationItem")) {
        // Children that end before any root has started are ignored by the null check in
        // endElement.
        annotation_ = std::make_unique<TextAnnotation>();
    }
}

void AnnotationItemReader::endElement(const char*) {
    // Each child's value is read with text() at its own end tag and matched by full path; Modified
    // is not among the paths read.
    if (annotation_) {
        if (pathIs("/AnnotationItem/Id")) {
            annotation_->setServerId(text());
        } else if (pathIs("/AnnotationItem/Created")) {
            annotation_->setCreated(StringToInt64(text()));
        } else if (pathIs("/AnnotationItem/ProductId")) {
            annotation_->setProductEan(text());
        } else if (pathIs("/AnnotationItem/Position/AbsOffset")) {
            annotation_->setPosition(text());
        } else if (pathIs("/AnnotationItem/Position/Length")) {
            annotation_->setPositionEnd(text());
        } else if (pathIs("/AnnotationItem/Content")) {
            annotation_->setContent(text());
        }
    }
    popPath();
}
