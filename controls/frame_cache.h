#pragma once

// The rounded frames behind buttons and image labels: a ring in the border colour around a
// fill, with corner pictures laid over the corners the frame style rounds. A frame is
// rendered once per look and shared by every control of that look until the cache is
// released (each screen layout releases it). The look holds everything that is painted, so
// controls that meet in size and style but differ in colours, border or corners never share a
// picture.

#include <memory>
#include <vector>

#include "controls/bitmap_buffer.h"
#include "controls/image.h"

// Which corners are rounded: the top two, the bottom two, all four; any other value none.
inline constexpr int FRAME_TOP = 1;
inline constexpr int FRAME_BOTTOM = 2;
inline constexpr int FRAME_ALL = 4;

struct FrameLook {
    int width = 0;
    int height = 0;
    int style = FRAME_ALL;
    COLORREF fill = RGB(255, 255, 255);
    COLORREF border = RGB(209, 205, 193);
    int borderWidth = 1;      // pixels, not scaled
    bool altCorners = false;  // the corners drawn for a white surround (3032-3035)

    bool operator==(const FrameLook& other) const = default;
};

class CFrameCache {
public:
    CFrameCache() = default;
    ~CFrameCache() { Release(); }
    CFrameCache(const CFrameCache&) = delete;
    CFrameCache& operator=(const CFrameCache&) = delete;

    // The frame of `look`, rendered on first request (`created` then says so); null when no
    // bitmap of that size could be made.
    const CBitmapBuffer* Find(const FrameLook& look, bool* created = nullptr);
    // Drops every frame and the corner pictures; the next frame loads them again.
    void Release();

    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        FrameLook look;
        CBitmapBuffer bitmap;
    };

    // The four corners (top-left, top-right, bottom-left, bottom-right) of one set.
    const CImage* Corners(bool alt);
    void Paint(const FrameLook& look, CBitmapBuffer& bitmap);

    std::vector<std::unique_ptr<Entry>> entries_;
    CImage corners_[2][4];
    bool cornersLoaded_[2] = {false, false};
};
