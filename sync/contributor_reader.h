#pragma once

// The "contributor" elements of a product's "contributors" element, in document order.

#include <string>

#include "store/contributor.h"
#include "sync/sax_reader.h"

class ContributorReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    const ContributorList& contributors() const { return contributors_; }

private:
    std::string firstname_;
    std::string lastname_;
    std::string job_;
    ContributorList contributors_;
};
