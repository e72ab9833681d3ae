#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/settings_view.h"
#include "shell/view_blank.h"
#include "shell/view_web.h"

// Views whose screens are not built yet show the blank view in their place.
std::unique_ptr<CViewBase> CreateViewForId(int viewId) {
    switch (viewId) {
        case VIEW_WEB:
            return std::make_unique<CViewWeb>();
        case VIEW_READER:
            return std::make_unique<CViewReader>();
        case VIEW_SETTINGS:
            return std::make_unique<CViewSettings>();
        case VIEW_BLANK:
        case VIEW_LIBRARY:
        case VIEW_BOOK_DETAILS:
        case VIEW_SYNOPSIS:
            return std::make_unique<CViewBlank>(viewId);
        default:
            return nullptr;
    }
}
