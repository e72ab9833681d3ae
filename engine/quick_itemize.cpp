#include "engine/quick_itemize.h"

#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace engine {

namespace {

enum : std::uint8_t {
    kPlain = 1,   // may be itemized here
    kLatin = 2,   // of the Latin script (the others here are common to all scripts)
    kNoFont = 4,  // Pango picks no font for it: it takes its neighbours'
};

// Quotes and dashes beyond the table that plain text is full of.
constexpr unsigned kPunctuationFirst = 0x2010;
constexpr unsigned kPunctuationEnd = 0x2027;

// Characters that stand upright in vertical text: Pango's orientation analysis starts a new
// item where they begin and end, even in horizontal text.
bool Upright(unsigned c) {
    return c == 0xA7 || c == 0xA9 || c == 0xAE || c == 0xB1 || (c >= 0xBC && c <= 0xBE) ||
           c == 0xD7 || c == 0xF7;
}

std::uint8_t Classify(unsigned c) {
    const bool known = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250) ||
                       (c >= kPunctuationFirst && c <= 0x2015) || (c >= 0x2018 && c <= 0x201F) ||
                       c == 0x2026;
    if (!known || Upright(c)) {
        return 0;
    }
    const GUnicodeScript script = g_unichar_get_script(c);
    if (script != G_UNICODE_SCRIPT_LATIN && script != G_UNICODE_SCRIPT_COMMON) {
        return 0;
    }
    std::uint8_t flags = kPlain;
    if (script == G_UNICODE_SCRIPT_LATIN) {
        flags |= kLatin;
    }
    const GUnicodeType type = g_unichar_type(c);
    if (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT ||
        type == G_UNICODE_SPACE_SEPARATOR) {
        flags |= kNoFont;
    }
    return flags;
}

struct Classes {
    std::array<std::uint8_t, 0x250> table{};
    std::array<std::uint8_t, kPunctuationEnd - kPunctuationFirst> punctuation{};
    Classes() {
        for (unsigned c = 0; c < table.size(); ++c) {
            table[c] = Classify(c);
        }
        for (unsigned c = kPunctuationFirst; c < kPunctuationEnd; ++c) {
            punctuation[c - kPunctuationFirst] = Classify(c);
        }
    }
    std::uint8_t of(unsigned c) const {
        if (c < table.size()) {
            return table[c];
        }
        return c >= kPunctuationFirst && c < kPunctuationEnd ? punctuation[c - kPunctuationFirst]
                                                             : 0;
    }
};

const Classes& CharacterClasses() {
    static const Classes classes;
    return classes;
}

// The characters of `text`, or false when one is outside what is itemized here (or the bytes
// are not UTF-8).
bool Decode(std::string_view text, std::vector<unsigned>& characters) {
    characters.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                   (p[2] & 0xC0) == 0x80) {
            c = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (c < 0x800) {
                return false;
            }
            p += 3;
        } else {
            return false;
        }
        characters.push_back(c);
    }
    return true;
}

// The language Pango gives items of `script` in text of `language`: a tag that names another
// script is replaced by the script's sample language.
PangoLanguage* DerivedLanguage(PangoLanguage* language, PangoScript script) {
    if (language && pango_language_includes_script(language, script)) {
        return language;
    }
    PangoLanguage* sample = pango_script_get_sample_language(script);
    return sample ? sample : pango_language_from_string("xx");
}

gboolean TakeFirst(PangoFontset*, PangoFont* font, gpointer data) {
    *static_cast<PangoFont**>(data) = font;
    return TRUE;
}

constexpr std::size_t kMaxFonts = 64;

}  // namespace

QuickItemizer::~QuickItemizer() {
    clear();
}

void QuickItemizer::clear() {
    for (Font& font : fonts_) {
        pango_font_description_free(font.description);
        g_object_unref(font.font);
    }
    fonts_.clear();
}

const QuickItemizer::Font* QuickItemizer::fontFor(PangoContext* context,
                                                  const PangoFontDescription* description,
                                                  PangoLanguage* language) {
    for (const Font& font : fonts_) {
        if (font.language == language &&
            pango_font_description_equal(font.description, description)) {
            return &font;
        }
    }
    if (fonts_.size() >= kMaxFonts) {
        clear();
    }
    PangoFontset* fontset = pango_font_map_load_fontset(pango_context_get_font_map(context),
                                                        context, description, language);
    if (!fontset) {
        return nullptr;
    }
    PangoFont* first = nullptr;
    pango_fontset_foreach(fontset, TakeFirst, &first);
    if (first) {
        g_object_ref(first);
    }
    g_object_unref(fontset);
    if (!first) {
        return nullptr;
    }
    Font font{pango_font_description_copy(description), language, first, {}, {}};
    // Pango takes the fontset's first font that has the character outright.
    PangoCoverage* coverage = pango_font_get_coverage(first, language);
    for (unsigned c = 0; c < kTableSize; ++c) {
        font.covers[c] = pango_coverage_get(coverage, static_cast<int>(c)) == PANGO_COVERAGE_EXACT;
    }
    for (unsigned c = kPunctuationFirst; c < kPunctuationEnd; ++c) {
        font.coversPunctuation[c - kPunctuationFirst] =
            pango_coverage_get(coverage, static_cast<int>(c)) == PANGO_COVERAGE_EXACT;
    }
    g_object_unref(coverage);
    fonts_.push_back(font);
    return &fonts_.back();
}

bool QuickItemizer::covers(const Font& font, unsigned c) {
    if (c < kTableSize) {
        return font.covers[c];
    }
    return c >= kPunctuationFirst && c < kPunctuationEnd &&
           font.coversPunctuation[c - kPunctuationFirst];
}

bool QuickItemizer::itemize(PangoContext* context, std::string_view text, PangoAttrList* attributes,
                            const std::function<void(PangoItem*)>& take) {
    if (text.empty() || !Decode(text, characters_)) {
        return false;
    }
    const Classes& classes = CharacterClasses();
    bool latin = false;
    for (unsigned c : characters_) {
        const std::uint8_t flags = classes.of(c);
        if (!(flags & kPlain)) {
            return false;
        }
        latin = latin || (flags & kLatin);
    }
    // Common characters (digits, punctuation) take the script of the letters around them.
    const PangoScript script = latin ? PANGO_SCRIPT_LATIN : PANGO_SCRIPT_COMMON;
    // Every stretch is looked at before the first item is handed over: then all can be.
    return walkStretches(context, text, attributes, script, nullptr) &&
           walkStretches(context, text, attributes, script, &take);
}

bool QuickItemizer::walkStretches(PangoContext* context, std::string_view text,
                                  PangoAttrList* attributes, int script,
                                  const std::function<void(PangoItem*)>* take) {
    const Classes& classes = CharacterClasses();
    const PangoGravity gravity = pango_context_get_gravity(context);
    const PangoFontDescription* base = pango_context_get_font_description(context);
    // The context's own language, else the process's (what the itemizer takes).
    PangoLanguage* contextLanguage = pango_context_get_language(context);
    if (!contextLanguage) {
        contextLanguage = pango_language_get_default();
    }

    bool plain = true;
    std::size_t character = 0;  // of the range's start
    PangoAttrIterator* iterator = pango_attr_list_get_iterator(attributes);
    do {
        int start = 0, end = 0;
        pango_attr_iterator_range(iterator, &start, &end);
        end = std::min(end, static_cast<int>(text.size()));
        if (start >= end) {
            continue;
        }
        PangoFontDescription* description = pango_font_description_copy_static(base);
        PangoLanguage* language = nullptr;
        GSList* extra = nullptr;
        pango_attr_iterator_get_font(iterator, description, &language, take ? &extra : nullptr);
        language = DerivedLanguage(language ? language : contextLanguage,
                                   static_cast<PangoScript>(script));
        pango_font_description_set_gravity(description, gravity);
        const Font* font = fontFor(context, description, language);
        pango_font_description_free(description);
        // The range's characters, and whether the font has every one Pango would look up.
        std::size_t first = character;
        std::size_t bytes = 0;
        bool lookedUp = false;
        while (plain && bytes < static_cast<std::size_t>(end - start) &&
               character < characters_.size()) {
            const unsigned c = characters_[character++];
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            if (!(classes.of(c) & kNoFont)) {
                lookedUp = true;
                plain = font && covers(*font, c);
            }
        }
        // A stretch of spaces alone is set in the font that has a space; a stretch that does
        // not end between two characters is not for this path.
        plain = plain && font && (lookedUp || covers(*font, ' ')) &&
                bytes == static_cast<std::size_t>(end - start);
        if (!plain) {
            g_slist_free_full(extra, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
            break;
        }
        if (take) {
            PangoItem* item = pango_item_new();
            item->offset = start;
            item->length = end - start;
            item->num_chars = static_cast<int>(character - first);
            item->analysis.font = PANGO_FONT(g_object_ref(font->font));
            item->analysis.level = 0;
            item->analysis.gravity = static_cast<guint8>(gravity);
            item->analysis.flags = 0;
            item->analysis.script = static_cast<guint8>(script);
            item->analysis.language = language;
            item->analysis.extra_attrs = extra;
            (*take)(item);
        }
    } while (pango_attr_iterator_next(iterator));
    pango_attr_iterator_destroy(iterator);
    return plain;
}

}  // namespace engine
