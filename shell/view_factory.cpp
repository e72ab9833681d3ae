/*
 * Maps a view id to a new object of its view class. This is the one place where the frame's ids
 * are tied to the concrete views.
 */
#include "shell/book_details_view.h"
#include "shell/library_view.h"
#include "shell/main_frame.h"
#include "shell/reader_view.h"
#include "shell/settings_view.h"
#include "shell/synopsis_view.h"
#include "shell/view_blank.h"
#include "shell/view_web.h"

std::unique_ptr<CViewBase> CreateViewForId(int viewId) {
    switch (viewId) {
        case VIEW_LIBRARY:
            return std::make_unique<CViewMyLibrary>();
        case VIEW_BOOK_DETAILS:
            return std::make_unique<CViewBookDetails>();
        case VIEW_SYNOPSIS:
            return std::make_unique<CViewSynopsis>();
        case VIEW_WEB:
            return std::make_unique<CViewWeb>();
        case VIEW_READER:
            return std::make_unique<CViewReader>();
        case VIEW_SETTINGS:
            return std::make_unique<CViewSettings>();
        case VIEW_BLANK:
            // The blank view is given the requested id, which its GetViewId then returns.
            return std::make_unique<CViewBlank>(viewId);
        default:
            // An id outside the seven listed returns null, so the caller must check the result
            // before using it.
            return nullptr;
    }
}
