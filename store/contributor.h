#pragma once

// A person who contributed to a product (author, editor, ...). One row for each distinct
// (firstname, lastname, job), shared by every product that names it through the link table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/record.h"

class Contributor : public Record {
public:
    Contributor(std::string firstname, std::string lastname, std::string job)
        : firstname_(std::move(firstname)), lastname_(std::move(lastname)), job_(std::move(job)) {}
    Contributor(std::string firstname, std::string lastname, std::string job, std::int64_t id)
        : Contributor(std::move(firstname), std::move(lastname), std::move(job)) {
        id_ = id;
    }

    // The times, then "firstname", "lastname", "job".
    void toMap(ColumnMap& map) const override;
    // Takes the id of the row with the same names and job, inserting one when there is none.
    [[nodiscard]] std::int64_t insert() override;
    TableId tableId() const override { return TABLE_CONTRIBUTOR; }

    // "First Last", either name alone, or "Anonymous"; never the job.
    std::string displayName() const;

    const std::string& firstname() const { return firstname_; }
    std::string lastname() const { return lastname_; }
    const std::string& job() const { return job_; }

private:
    std::string firstname_;
    std::string lastname_;
    std::string job_;
};

// A product's contributors in service order. A list may be handed to more than one holder.
using ContributorList = std::vector<std::shared_ptr<Contributor>>;
