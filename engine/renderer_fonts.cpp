// The fonts a book embeds, registered before its text is laid out or painted.

#include <pango/pangocairo.h>

#include <algorithm>

#include "engine/embedded_fonts.h"
#include "engine/renderer_impl.h"

namespace engine {

bool RendererImpl::registerBookFonts() {
    const Book& book = *core_->book;
    std::vector<std::string> warnings;
    bool added = RegisterEmbeddedFonts(book, book.styles().fontFaces(), &warnings);
    for (const std::string& warning : warnings) {
        if (std::find(core_->errors.begin(), core_->errors.end(), warning) == core_->errors.end()) {
            core_->reportError(warning);
        }
    }
    if (added) {
        for (auto& [description, font] : fonts_) {
            if (font) {
                g_object_unref(font);
            }
        }
        fonts_.clear();
    }
    return added;
}

void RendererImpl::ensureItemFonts(std::uint32_t item) {
    const Book& book = *core_->book;
    if (fontsChecked_.size() != book.itemCount()) {
        fontsChecked_.assign(book.itemCount(), false);
    }
    if (item >= fontsChecked_.size() || fontsChecked_[item]) {
        return;
    }
    fontsChecked_[item] = true;
    book.styles().sheetsFor(book.itemPath(item), book.dom(item));
    registerBookFonts();
}

}  // namespace engine
