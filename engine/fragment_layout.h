#pragma once

// One piece of HTML (a book's synopsis, a notice) laid out as a single column of unbounded
// height and painted a slice at a time, for a view that scrolls through it. It is read and laid
// out as leniently as a book's content documents, with the same styles and text layout; nothing
// outside the text is ever loaded (no linked sheets, pictures, scripts or network resources).

#include <memory>
#include <string>
#include <string_view>

#include "engine/engine_surface.h"
#include "engine/item_layout.h"

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

struct FragmentOptions {
    float fontSize = 16;  // the root em, in surface pixels
    float dpi = 96;
    float padding = 0;  // room left free on every side of the text, in surface pixels
    // A style sheet of the viewer's own, after the engine's and before the fragment's.
    std::string viewerSheet;
};

class FragmentLayout {
public:
    FragmentLayout();
    ~FragmentLayout();
    FragmentLayout(const FragmentLayout&) = delete;
    FragmentLayout& operator=(const FragmentLayout&) = delete;

    // Lays out `html` (UTF-8: markup of a body's content, or a whole document) `width` pixels
    // wide. Markup that is not well-formed is read as a browser would; text without markup is
    // one paragraph. False, with nothing laid out, when memory ran out.
    bool layOut(std::string_view html, int width, const FragmentOptions& options);

    int width() const { return width_; }
    // The flow's height in whole pixels, padding included; 0 before the first layout.
    int height() const { return height_; }
    const ItemLayout& layout() const { return item_; }

    // Paints the flow rows [top, top + yMax - yMin) into the rectangle of the surface (B,G,R);
    // rows beyond the flow show its background. False when nothing could be painted.
    bool paint(int top, int xMin, int yMin, int xMax, int yMax, EngineSurface* surface);

private:
    bool tryLayOut(std::string_view html, int width, const FragmentOptions& options);
    // The flow's rows from `top`, its columns from `left`, onto the whole canvas.
    bool drawSlice(cairo_surface_t* canvas, int top, int left);

    struct Painter;
    std::unique_ptr<Painter> painter_;
    ItemLayout item_;
    int width_ = 0;
    int height_ = 0;
    float padding_ = 0;
};

}  // namespace engine
