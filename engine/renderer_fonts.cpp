// The fonts a book embeds, registered before its text is laid out or painted.

#include <pango/pangocairo.h>

#include <algorithm>

#include "engine/ascii_case.h"
#include "engine/embedded_fonts.h"
#include "engine/layout_cache.h"
#include "engine/renderer_impl.h"

namespace engine {

namespace {

// A face as a lower-case family, a weight rounded to hundreds and i(talic) or n(ormal).
std::string FaceKey(const std::string& family, int weight, bool italic) {
    return AsciiLower(family) + '\n' + std::to_string((weight + 50) / 100) + (italic ? "i" : "n");
}

}  // namespace

bool RendererImpl::registerBookFonts(const std::set<std::string>* wanted) {
    const Book& book = *core_->book;
    // Each rule once per document: reading a font out of the container is not free.
    std::vector<CssFontFace> faces;
    for (CssFontFace& face : book.styles().fontFaces()) {
        if (wanted && !wanted->count(FaceKey(face.family, face.weight, face.italic)) &&
            !wanted->count(AsciiLower(face.family))) {
            continue;
        }
        std::string key =
            face.family + '\n' + std::to_string(face.weight) + '\n' + (face.italic ? "i" : "n");
        for (const std::string& source : face.sources) {
            key += '\n' + source;
        }
        if (facesSeen_.insert(key).second) {
            faces.push_back(std::move(face));
        }
    }
    if (faces.empty()) {
        return false;
    }
    std::vector<std::string> warnings;
    const std::string cacheIdentity = LayoutCacheLimit() > 0 ? core_->contentIdentity : "";
    bool added = RegisterEmbeddedFonts(book, faces, cacheIdentity, &warnings);
    for (const std::string& warning : warnings) {
        if (std::find(core_->errors.begin(), core_->errors.end(), warning) == core_->errors.end()) {
            core_->reportError(warning);
        }
    }
    if (added) {
        fonts_.clear();
    }
    return added;
}

void RendererImpl::ensureItemFonts(std::uint32_t item) {
    const Book& book = *core_->book;
    if (fontsChecked_.size() != book.itemCount()) {
        fontsChecked_.assign(book.itemCount(), 0);
    }
    if (item >= fontsChecked_.size() || fontsChecked_[item]) {
        return;
    }
    fontsChecked_[item] = 1;
    // Sheets without @font-face rules name only installed fonts: nothing to read or register
    // (and no DOM to wait for).
    if (item < items_.size() && !items_[item].bookFontFaces) {
        return;
    }
    // A layout from the cache read no sheets: read this item's, and register the faces its
    // glyphs were laid out with (the others wait until an item uses them). A face the layout
    // names by family alone (an unusual weight) brings every face of its family.
    book.styles().sheetsFor(book.itemPath(item), *book.dom(item));
    std::set<std::string> wanted;
    if (item < items_.size()) {
        for (const std::string& description : items_[item].glyphFonts) {
            PangoFontDescription* parsed = pango_font_description_from_string(description.c_str());
            if (const char* family = pango_font_description_get_family(parsed)) {
                int weight = pango_font_description_get_weight(parsed);
                bool italic = pango_font_description_get_style(parsed) != PANGO_STYLE_NORMAL;
                wanted.insert(FaceKey(family, weight, italic));
                if (weight % 100 != 0) {
                    wanted.insert(AsciiLower(family));
                }
            }
            pango_font_description_free(parsed);
        }
    }
    registerBookFonts(&wanted);
}

}  // namespace engine
