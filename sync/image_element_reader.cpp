/*
 * Reads image elements one at a time. The start of each clears the fields, and the child elements
 * fill them as they close. The closing image element then builds a ProductImage and files it as
 * thumb or cover by its type text, or drops it.
 */
#include "sync/image_element_reader.h"

#include <cstdlib>

void ImageElementReader::startElement(const char* name, AttributeList) {
    pushPath(name);
    if (pathIs("/image")) {
        // An image without alt text or width must not take the previous image's.
        url_.clear();
        alt_.clear();
        type_.clear();
        width_ = 0;
        height_ = 0;
    }
}

void ImageElementReader::endElement(const char*) {
    if (pathIs("/image/url")) {
        url_ = text();
    } else if (pathIs("/image/alt_text")) {
        alt_ = text();
    } else if (pathIs("/image/width")) {
        // atoi reads non-numeric text as 0, the same value as an absent size.
        width_ = std::atoi(text().c_str());
    } else if (pathIs("/image/height")) {
        height_ = std::atoi(text().c_str());
    } else if (pathIs("/image/type")) {
        type_ = text();
    } else if (pathIs("/image")) {
        auto image = std::make_unique<ProductImage>(url_, alt_, width_, height_);
        // The type is compared only after all children have closed, so the type element may come
        // before or after the others.
        if (type_ == "RESULTS_IMAGE") {
            thumbImage_ = std::move(image);
        } else if (type_ == "MEDIUM_IMAGE" || type_ == "GOOGLE_IMAGE") {
            coverImage_ = std::move(image);
        }
    }
    popPath();
}
