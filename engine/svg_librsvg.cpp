/*
 * Opens SVG bytes with librsvg, which is bound at run time from its shared library, and either
 * reads the picture's declared size or draws it into a cairo context. LoadRsvg binds the few entry
 * points once. OpenSvg turns a missing library or unreadable bytes into an error. Both public
 * functions release the handle they open before returning.
 */
#include "engine/svg_librsvg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/base/shared_library.h"

namespace engine {

namespace {

struct Rsvg {
    decltype(&rsvg_handle_new_from_data) newFromData;
    decltype(&rsvg_handle_set_dpi) setDpi;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels;
    decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions;
    decltype(&rsvg_handle_render_document) renderDocument;
};

const Rsvg* LoadRsvg() {
    // The lambda runs only on the first call, so the library is opened and bound once; the library
    // and table are static, so the pointer stays valid for the process. When the library is not
    // usable, the call returns null, and so does every later call.
    static const Rsvg* loaded = []() -> const Rsvg* {
        static platform::SharedLibrary library({"librsvg-2.so.2"});
        static Rsvg api;
        library.bind(api.newFromData, "rsvg_handle_new_from_data");
        library.bind(api.setDpi, "rsvg_handle_set_dpi");
        library.bind(api.sizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
        library.bind(api.dimensions, "rsvg_handle_get_intrinsic_dimensions");
        library.bind(api.renderDocument, "rsvg_handle_render_document");
        return library.usable() ? &api : nullptr;
    }();
    return loaded;
}

void TakeError(GError* gerror, std::string* error) {
    if (error) {
        *error = gerror ? gerror->message : "unreadable SVG";
    }
    if (gerror) {
        g_error_free(gerror);
    }
}

RsvgHandle* OpenSvg(std::string_view bytes, std::string* error) {
    const Rsvg* rsvg = LoadRsvg();
    if (!rsvg) {
        if (error) {
            *error = "SVG pictures cannot be read here (librsvg is missing)";
        }
        return nullptr;
    }
    GError* gerror = nullptr;
    RsvgHandle* handle =
        rsvg->newFromData(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &gerror);
    if (!handle) {
        TakeError(gerror, error);
        return nullptr;
    }
    // At 96 dots an inch, absolute units such as in or mm come out in CSS pixels.
    rsvg->setDpi(handle, 96.0);
    return handle;
}

}  // namespace

std::optional<std::pair<float, float>> LibrsvgPictureSize(std::string_view bytes) {
    RsvgHandle* handle = OpenSvg(bytes, nullptr);
    if (!handle) {
        return std::nullopt;
    }
    std::optional<std::pair<float, float>> size;
    gdouble width = 0, height = 0;
    // When librsvg gives no positive pixel size, the view box's width and height serve instead;
    // with neither, the result is empty.
    if (LoadRsvg()->sizeInPixels(handle, &width, &height) && width > 0 && height > 0) {
        size = std::make_pair(static_cast<float>(width), static_cast<float>(height));
    } else {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength w, h;
        RsvgRectangle box;
        LoadRsvg()->dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
        if (hasViewBox && box.width > 0 && box.height > 0) {
            size = std::make_pair(static_cast<float>(box.width), static_cast<float>(box.height));
        }
    }
    g_object_unref(handle);
    return size;
}

bool DrawWithLibrsvg(std::string_view bytes, cairo_t* cr, int width, int height,
                     std::string* error) {
    RsvgHandle* handle = OpenSvg(bytes, error);
    if (!handle) {
        return false;
    }
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* gerror = nullptr;
    const bool drawn = LoadRsvg()->renderDocument(handle, cr, &viewport, &gerror);
    // The handle is released before the error is taken: gerror does not depend on it.
    g_object_unref(handle);
    if (!drawn) {
        TakeError(gerror, error);
    }
    return drawn;
}

}  // namespace engine
