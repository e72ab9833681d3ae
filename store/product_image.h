#pragma once

// A picture of a product as the service describes it (a cover or a list thumbnail). Stored as a
// flat JSON object in the products row.

#include <memory>
#include <string>

class ProductImage {
public:
    ProductImage(std::string url, std::string alt, int width, int height)
        : width_(width), height_(height), url_(std::move(url)), alt_(std::move(alt)) {}
    virtual ~ProductImage() = default;

    const std::string& url() const { return url_; }
    const std::string& alt() const { return alt_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // {"url":"...","alt":"...","width":N,"height":N}, url and alt escaped (AppendJsonString).
    std::string toJson() const;
    // The image of a stored column, or null for an empty text.
    static std::unique_ptr<ProductImage> fromJson(const std::string& json);

private:
    int width_;
    int height_;
    std::string url_;
    std::string alt_;
};
