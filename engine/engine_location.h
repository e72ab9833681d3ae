#pragma once

// Locations, ranges and error lists handed out by the engine. Each belongs to the caller,
// who gives it back with release().

#include "engine/engine_string.h"

struct EngineMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
};

class EngineLocation {
public:
    // The location text (EngineBookmark) that getLocationFromBookmark reads back.
    virtual EngineString getBookmark() = 0;
    // 0-based index of the screen holding the location in the current layout.
    virtual double getPagePosition() = 0;
    // Negative, 0 or positive as this location lies before, at or after the other one.
    virtual int compare(EngineLocation* other) = 0;
    virtual void release() = 0;

protected:
    virtual ~EngineLocation() = default;
};

class EngineRange {
public:
    // One box per line fragment of the range on the current screen.
    virtual int getBoxCount() = 0;
    // The box in surface pixels, transformed by `matrix` when one is given.
    virtual bool getBox(int index, double* xMin, double* yMin, double* xMax, double* yMax,
                        const EngineMatrix* matrix) = 0;
    virtual void release() = 0;

protected:
    virtual ~EngineRange() = default;
};

class EngineErrorList {
public:
    virtual int getCount() = 0;
    virtual EngineString getItem(int index) = 0;
    virtual void release() = 0;

protected:
    virtual ~EngineErrorList() = default;
};
