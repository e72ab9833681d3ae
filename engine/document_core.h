#pragma once

// What a document shares with its renderer and the locations it hands out; it lives until the
// last of them is released.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/book.h"
#include "engine/css.h"
#include "engine/engine_document.h"

namespace engine {

class RendererImpl;

struct DocumentCore {
    EngineDocumentClient* client = nullptr;  // null once the document is released
    std::string url;
    std::shared_ptr<Book> book;
    std::vector<std::string> errors;
    bool userSheetRequested = false;
    std::optional<StyleSheet> userSheet;
    std::string userSheetText;         // as fetched: part of the layout cache's key
    std::string contentIdentity;       // of the book's contents: the layout cache's key
    RendererImpl* renderer = nullptr;  // the renderer whose layout answers page questions

    // How many errors the list keeps.
    static constexpr std::size_t kMaxKeptErrors = 1000;

    // Adds to the error list (up to kMaxKeptErrors) and tells the client.
    void reportError(const std::string& message);
    // The user style sheet, requested from the client once per document, at first use.
    const StyleSheet* userStyleSheet();
};

}  // namespace engine
