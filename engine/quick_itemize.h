#pragma once

// Items of plain Latin text laid out left to right, made without Pango's itemizer. Pango looks
// up a font for every character through its fontset and runs script, bidi, emoji and
// orientation analyses over the text: a seventh of laying out a novel. For text whose every
// character is plain Latin (letters, digits, the usual punctuation and quotes) covered by the
// first font of its fontset, the items are known without all that: one for each stretch of
// equal attributes, in that font. They are the items Pango would make, field for field; for
// any other text the caller asks Pango.

#include <bitset>
#include <functional>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoFont PangoFont;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLanguage PangoLanguage;
typedef struct _PangoItem PangoItem;

namespace engine {

// One per text context (fonts of its font map are kept while they are remembered).
class QuickItemizer {
public:
    QuickItemizer() = default;
    ~QuickItemizer();
    QuickItemizer(const QuickItemizer&) = delete;
    QuickItemizer& operator=(const QuickItemizer&) = delete;

    // Hands `take` the Pango items of `text` under `attributes` (it frees them with
    // pango_item_free), one at a time in the text's order, as pango_itemize_with_base_dir makes
    // them for a left-to-right paragraph; false, with none handed over, when the text needs
    // Pango's own analysis. One at a time: a paragraph of many short runs (100,000 links) held
    // a few hundred bytes of them a run at once.
    bool itemize(PangoContext* context, std::string_view text, PangoAttrList* attributes,
                 const std::function<void(PangoItem*)>& take);

    // Forgets the fonts (the font map let them go: fonts were added).
    void clear();

private:
    static constexpr unsigned kTableSize = 0x250;  // Latin-1 and Latin Extended-A and -B
    struct Font {
        PangoFontDescription* description;  // as the fontset was asked for
        PangoLanguage* language;
        PangoFont* font;                    // the fontset's first font (held)
        std::bitset<kTableSize> covers;     // which characters of the table it has
        std::bitset<24> coversPunctuation;  // and which quotes and dashes from U+2010
    };
    const Font* fontFor(PangoContext* context, const PangoFontDescription* description,
                        PangoLanguage* language);
    static bool covers(const Font& font, unsigned character);
    // Goes over the stretches of equal attributes: false at the first that is not for this
    // path; with `take`, each becomes an item handed to it.
    bool walkStretches(PangoContext* context, std::string_view text, PangoAttrList* attributes,
                       int script, const std::function<void(PangoItem*)>* take);

    std::vector<Font> fonts_;
    std::vector<unsigned> characters_;  // of the text being itemized
};

}  // namespace engine
