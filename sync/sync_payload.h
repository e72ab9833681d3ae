#pragma once

// The device's side of the sync payloads: the XML that stands inside an item's Data element for
// a changed reading state, bookmark or annotation. Written without white space between the
// pieces; every value is XML-escaped.

#include <ostream>
#include <string>

class Bookmark;
class ProductState;
class TextAnnotation;

namespace SyncPayload {

// <LockerStateData DeliveryId Ean LastDownload Rating DisplayStatus><ReadingPosition Offset
// LastUpdated/></LockerStateData>
void writeLockerStateData(const ProductState& state, std::ostream& out);
// <Bookmark Id Ean DateCreated DateModified StartAbs />; without a bookmark (a removed one)
// every attribute but Id is "1".
void writeBookmark(const Bookmark* bookmark, const std::string& serverId, std::ostream& out);
// <AnnotationItem><Id>...</Id>...</AnnotationItem>; without an annotation only the Id.
void writeAnnotationItem(const TextAnnotation* annotation, const std::string& serverId,
                         std::ostream& out);

}  // namespace SyncPayload
