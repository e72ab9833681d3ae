/*
 * Writes the device's payload XML for a reading state, a bookmark or an annotation into a stream.
 * Four local helpers do all the writing. Attribute writes a leading space, the name and a quoted
 * value. Element wraps a value in an opening and a closing tag. The string forms of both pass the
 * value through WriteXmlEscaped, and the integer forms print the number as the stream formats it.
 * Each SyncPayload writer chains these helpers directly, so no white space falls between the
 * pieces.
 */
#include "sync/sync_payload.h"

#include <cstdint>
#include <string_view>

#include "store/bookmark.h"
#include "store/product_state.h"
#include "store/text_annotation.h"
#include "sync/xml_escape.h"

namespace {

// Each attribute brings its own leading space, so callers can chain attributes straight after the
// tag name.
void Attribute(std::ostream& out, const char* name, std::string_view value) {
    out << ' ' << name << "=\"";
    WriteXmlEscaped(out, value);
    out << '"';
}

// The integer form needs no escaping, because digits and a minus sign are never special in XML.
void Attribute(std::ostream& out, const char* name, std::int64_t value) {
    out << ' ' << name << "=\"" << value << '"';
}

// An empty value still writes both tags, for example <Id></Id>.
void Element(std::ostream& out, const char* name, std::string_view value) {
    out << '<' << name << '>';
    WriteXmlEscaped(out, value);
    out << "</" << name << '>';
}

void Element(std::ostream& out, const char* name, std::int64_t value) {
    out << '<' << name << '>' << value << "</" << name << '>';
}

}  // namespace

namespace SyncPayload {

void writeLockerStateData(const ProductState& state, std::ostream& out) {
    out << "<LockerStateData";
    Attribute(out, "DeliveryId", state.deliveryId());
    Attribute(out, "Ean", state.productEan());
    Attribute(out, "LastDownload", state.lastDownload());
    Attribute(out, "Rating", state.rating());
    // Widening to std::int64_t selects the numeric overload, so the status goes out as a number.
    Attribute(out, "DisplayStatus", static_cast<std::int64_t>(state.lockerStatus()));
    // This closes the opening tag and starts ReadingPosition as its only child, which then closes
    // itself with "/>".
    out << "><ReadingPosition";
    Attribute(out, "Offset", state.readingPosition());
    Attribute(out, "LastUpdated", state.readingPositionTimestamp());
    out << "/></LockerStateData>";
}

void writeBookmark(const Bookmark* bookmark, const std::string& serverId, std::ostream& out) {
    out << "<Bookmark";
    // Id is written whether or not a bookmark is given, so a removed bookmark is still named by
    // its server id.
    Attribute(out, "Id", serverId);
    if (bookmark) {
        Attribute(out, "Ean", bookmark->productEan());
        Attribute(out, "DateCreated", bookmark->created());
        Attribute(out, "DateModified", bookmark->modified());
        Attribute(out, "StartAbs", bookmark->position());
    } else {
        // A removed bookmark still carries every attribute a live one has, each with the value
        // "1".
        for (const char* name : {"Ean", "DateCreated", "DateModified", "StartAbs"}) {
            Attribute(out, name, "1");
        }
    }
    out << " />";
}

void writeAnnotationItem(const TextAnnotation* annotation, const std::string& serverId,
                         std::ostream& out) {
    out << "<AnnotationItem>";
    // Id comes first and is the only child when the annotation is null.
    Element(out, "Id", serverId);
    if (annotation) {
        Element(out, "Created", annotation->created());
        Element(out, "Modified", annotation->modified());
        Element(out, "ProductID", annotation->productEan());
        out << "<Position>";
        Element(out, "AbsOffset", annotation->position());
        Element(out, "Length", annotation->positionEnd());
        // Position wraps the offset and the end, and Context is always written with an empty
        // Prolog and an empty Epilog.
        out << "</Position><Context><Prolog/><Epilog/></Context>";
        Element(out, "Content", annotation->content());
    }
    out << "</AnnotationItem>";
}

}  // namespace SyncPayload
