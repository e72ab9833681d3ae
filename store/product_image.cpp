/*
 * Writes an image as a flat JSON object with url and alt escaped and width and height as decimal
 * text, and rebuilds an image by reading those four keys back from stored text.
 */
#include "store/product_image.h"

#include "foundation/conversions.h"
#include "foundation/json_text.h"

std::string ProductImage::toJson() const {
    // Keys go out in the fixed order url, alt, width, height, and fromJson reads each of them by
    // name.
    std::string json = "{\"url\":";
    AppendJsonString(json, url_);
    json += ",\"alt\":";
    AppendJsonString(json, alt_);
    json += ",\"width\":";
    json += Int64ToString(width_);
    json += ",\"height\":";
    json += Int64ToString(height_);
    json += "}";
    return json;
}

std::unique_ptr<ProductImage> ProductImage::fromJson(const std::string& json) {
    if (json.empty()) {
        return nullptr;
    }
    return std::make_unique<ProductImage>(JsonStringValue(json, "url"),
                                          JsonStringValue(json, "alt"), JsonIntValue(json, "width"),
                                          JsonIntValue(json, "height"));
}
