/*
 * Renders each distinct FrameLook once into its own bitmap and hands out that bitmap on later
 * requests, matching on every field of the look. The corner pictures of each set load lazily, on
 * the first frame that needs them. Release drops them together with the frames.
 */
#include "controls/frame_cache.h"

#include "controls/drawing.h"
#include "controls/globals.h"

namespace {

constexpr UINT kCornerIds[2][4] = {{3012, 3013, 3014, 3015}, {3032, 3033, 3034, 3035}};

}  // namespace

const CBitmapBuffer* CFrameCache::Find(const FrameLook& look, bool* created) {
    if (created) {
        *created = false;
    }
    // A linear search. Entries are held on the heap, so a bitmap pointer already returned stays
    // valid while later pushes grow the vector.
    for (const auto& entry : entries_) {
        if (entry->look == look) {
            return &entry->bitmap;
        }
    }
    if (look.width <= 0 || look.height <= 0) {
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->look = look;
    if (!entry->bitmap.Create(look.width, look.height, nullptr)) {
        return nullptr;
    }
    Paint(look, entry->bitmap);
    entries_.push_back(std::move(entry));
    if (created) {
        *created = true;
    }
    return &entries_.back()->bitmap;
}

void CFrameCache::Release() {
    entries_.clear();
    for (int set = 0; set < 2; ++set) {
        for (CImage& corner : corners_[set]) {
            corner.Release();
        }
        cornersLoaded_[set] = false;
    }
}

const CImage* CFrameCache::Corners(bool alt) {
    const int set = alt ? 1 : 0;
    if (!cornersLoaded_[set]) {
        for (int i = 0; i < 4; ++i) {
            corners_[set][i].LoadFromResource(kCornerIds[set][i], L"PNG", g_hGraphicsModule);
        }
        // Marked loaded even when a resource is missing, so a failed corner is not looked up again
        // until Release.
        cornersLoaded_[set] = true;
    }
    return corners_[set];
}

void CFrameCache::Paint(const FrameLook& look, CBitmapBuffer& bitmap) {
    HDC dc = bitmap.m_hDC;
    const int w = look.width, h = look.height, b = look.borderWidth;
    // The border colour fills everything, then the fill is inset by the border width, leaving a
    // ring; for example, 40 x 20 with border 1 gets the fill in {1, 1, 39, 19}.
    FillSolidRect(dc, RECT{0, 0, w, h}, look.border);
    FillSolidRect(dc, RECT{b, b, w - b, h - b}, look.fill);
    const CImage* corners = Corners(look.altCorners);
    const CImage &topLeft = corners[0], &topRight = corners[1];
    const CImage &bottomLeft = corners[2], &bottomRight = corners[3];
    const bool top = look.style == FRAME_TOP || look.style == FRAME_ALL;
    const bool bottom = look.style == FRAME_BOTTOM || look.style == FRAME_ALL;
    if (top) {
        topLeft.DrawAt(dc, 0, 0);
        topRight.DrawAt(dc, w - topRight.GetWidth(), 0);
    }
    if (bottom) {
        bottomLeft.DrawAt(dc, 0, h - bottomLeft.GetHeight());
        bottomRight.DrawAt(dc, w - bottomRight.GetWidth(), h - bottomRight.GetHeight());
    }
}
