#pragma once

// What the service says about selling a product; held by the product and never stored.

#include <string>

struct RetailDetails {
    int salesRank = 0;
    float averageRating = 0.0f;
    std::string listPrice;
    std::string onlinePrice;
    int ratingCount = 0;
    std::string sampleEan;
    std::string promotion;
};
