#pragma once

// The "image" elements of a product's "images" element: the "RESULTS_IMAGE" becomes the thumb
// image, a "MEDIUM_IMAGE" or "GOOGLE_IMAGE" the cover image; other types are not kept. A later
// image of the same kind replaces the earlier one.

#include <memory>
#include <string>

#include "store/product_image.h"
#include "sync/sax_reader.h"

class ImageElementReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    std::unique_ptr<ProductImage> takeThumbImage() { return std::move(thumbImage_); }
    std::unique_ptr<ProductImage> takeCoverImage() { return std::move(coverImage_); }

private:
    std::string url_;
    std::string alt_;
    std::string type_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<ProductImage> thumbImage_;
    std::unique_ptr<ProductImage> coverImage_;
};
