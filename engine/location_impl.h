/*
 * Declares the location, range and error-list objects the engine hands out; each one frees itself
 * through release().
 */
#pragma once

// The engine's location, range and error-list objects.

#include <memory>
#include <string>
#include <vector>

#include "engine/document_core.h"
#include "engine/engine_location.h"
#include "engine/position.h"

namespace engine {

// Holds the document core by shared pointer, so the core lives at least as long as any location
// handed out over it.
class LocationImpl : public EngineLocation {
public:
    LocationImpl(std::shared_ptr<DocumentCore> core, Position position)
        : core_(std::move(core)), position_(position) {}

    EngineString getBookmark() override;
    double getPagePosition() override;
    int compare(EngineLocation* other) override;
    // The object deletes itself, so it must have come from new and must not be touched after this
    // call.
    void release() override { delete this; }

    const Position& position() const { return position_; }
    // The position behind a location this engine handed out, or null.
    static const Position* PositionOf(EngineLocation* location);

private:
    std::shared_ptr<DocumentCore> core_;
    Position position_;
};

// Coordinates as the range was built with them; getBox maps them only when given a matrix.
struct Box {
    double xMin, yMin, xMax, yMax;
};

// Owns a copy of its boxes; later changes to the document do not move them.
class RangeImpl : public EngineRange {
public:
    explicit RangeImpl(std::vector<Box> boxes) : boxes_(std::move(boxes)) {}
    int getBoxCount() override { return static_cast<int>(boxes_.size()); }
    bool getBox(int index, double* xMin, double* yMin, double* xMax, double* yMax,
                const EngineMatrix* matrix) override;
    void release() override { delete this; }

private:
    std::vector<Box> boxes_;
};

// Each item is a whole message, returned by index.
class ErrorListImpl : public EngineErrorList {
public:
    explicit ErrorListImpl(std::vector<std::string> items) : items_(std::move(items)) {}
    int getCount() override { return static_cast<int>(items_.size()); }
    EngineString getItem(int index) override;
    void release() override { delete this; }

private:
    std::vector<std::string> items_;
};

}  // namespace engine
