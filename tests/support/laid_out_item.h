#pragma once

// One content document laid out as the reader lays out a spine item: the engine's built-in
// style sheet, then the book's, a 16 px root font at 96 dpi, on a column of the given size.

#include <memory>
#include <string>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/style.h"
#include "engine/text_context.h"

namespace tqtest {

// One text context for every layout of a test program: making one loads the fonts.
inline engine::TextContext& SharedTextContext() {
    static engine::TextContext shared;
    return shared;
}

struct LaidOutItem {
    // `html` is a whole document; `css` the book's style sheet.
    explicit LaidOutItem(const std::string& html, const std::string& css = "", float width = 300,
                         float height = 400)
        : dom(engine::Dom::Parse(html)),
          sheet(engine::ParseStyleSheet(css)),
          resolver(16, 96, width) {
        resolver.addSheet(&engine::DefaultStyleSheet(), engine::StyleOrigin::Engine);
        resolver.addSheet(&sheet, engine::StyleOrigin::Book);
        engine::LayoutParams params;
        params.contentWidth = width;
        params.contentHeight = height;
        params.rootFontSize = 16;
        layout = engine::LayoutItem(SharedTextContext(), *dom, resolver, nullptr, params);
    }

    std::unique_ptr<engine::Dom> dom;
    engine::StyleSheet sheet;
    engine::StyleResolver resolver;
    engine::ItemLayout layout;
};

}  // namespace tqtest
