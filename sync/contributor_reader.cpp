#include "sync/contributor_reader.h"

void ContributorReader::startElement(const char* name, AttributeList) {
    pushPath(name);
    if (pathIs("/contributor")) {
        // A contributor without a first name or job must not take the previous one's.
        firstname_.clear();
        lastname_.clear();
        job_.clear();
    }
}

void ContributorReader::endElement(const char*) {
    if (pathIs("/contributor/first")) {
        firstname_ = text();
    } else if (pathIs("/contributor/last")) {
        lastname_ = text();
    } else if (pathIs("/contributor/job")) {
        job_ = text();
    } else if (pathIs("/contributor")) {
        contributors_.push_back(std::make_shared<Contributor>(firstname_, lastname_, job_));
    }
    popPath();
}
