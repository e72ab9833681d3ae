#include "engine/line_breaker.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "engine/font_extents.h"
#include "engine/quick_itemize.h"
#include "engine/shape_cache.h"
#include "engine/text_context.h"

namespace engine {

namespace {

PangoFontDescription* Describe(const FontSpec& font) {
    PangoFontDescription* description = pango_font_description_new();
    // Pango takes each name between commas as it stands: " serif" would name no family.
    std::string families;
    std::size_t start = 0;
    while (start <= font.family.size()) {
        std::size_t comma = std::min(font.family.find(',', start), font.family.size());
        std::size_t first = font.family.find_first_not_of(" \t", start);
        std::size_t last = font.family.find_last_not_of(" \t", comma - 1);
        if (first < comma && last != std::string::npos && last >= first) {
            families += (families.empty() ? "" : ",") + font.family.substr(first, last - first + 1);
        }
        start = comma + 1;
    }
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_font_description_set_style(description,
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
    return description;
}

// Inline edges, letter spacing and rises come from the book's style sheets: a length such as
// 1e30px must not overflow Pango's integer units. No line is anywhere near this wide.
constexpr float kMostInlinePixels = 4096.0f;

int ToPangoUnits(float pixels) {
    if (std::isnan(pixels)) {
        return 0;
    }
    return static_cast<int>(std::clamp(pixels, -kMostInlinePixels, kMostInlinePixels) *
                            PANGO_SCALE);
}

void Insert(PangoAttrList* list, PangoAttribute* attribute, std::uint32_t start,
            std::uint32_t end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

std::uint16_t Channel(std::uint32_t color, int shift) {
    return static_cast<std::uint16_t>(((color >> shift) & 0xFF) * 257);
}

PangoAttrList* Attributes(const ItemLayout& item, const Block& block) {
    PangoAttrList* attributes = pango_attr_list_new();
    PangoFontDescription* base = Describe(item.fonts[block.font]);
    Insert(attributes, pango_attr_font_desc_new(base), 0,
           static_cast<std::uint32_t>(block.text.size()));
    pango_font_description_free(base);
    for (const InlineRun& run : block.runs) {
        if (run.font != block.font) {
            PangoFontDescription* description = Describe(item.fonts[run.font]);
            Insert(attributes, pango_attr_font_desc_new(description), run.start, run.end);
            pango_font_description_free(description);
        }
        // The block's colour is the painter's default; only other colours need marks.
        if (run.color == kInvisibleColor) {
            // Text that keeps its place but is not drawn: a colour has no room to say so.
            Insert(attributes, pango_attr_foreground_alpha_new(0), run.start, run.end);
        } else if (run.color != block.color) {
            Insert(attributes,
                   pango_attr_foreground_new(Channel(run.color, 16), Channel(run.color, 8),
                                             Channel(run.color, 0)),
                   run.start, run.end);
        }
        if (run.underline) {
            Insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run.start,
                   run.end);
        }
        if (run.lineThrough) {
            Insert(attributes, pango_attr_strikethrough_new(TRUE), run.start, run.end);
        }
        if (run.verticalAlign != VerticalAlign::Baseline) {
            float size = item.fonts[run.font].size;
            const int rise =
                ToPangoUnits((run.verticalAlign == VerticalAlign::Super ? 0.4f : -0.2f) * size);
            Insert(attributes, pango_attr_rise_new(rise), run.start, run.end);
        }
    }
    return attributes;
}

std::uint32_t CodePoint(const std::string& text, std::uint32_t byte) {
    auto c = [&](std::uint32_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = c(byte);
    if (lead < 0x80) {
        return lead;
    }
    if (lead < 0xE0) {
        return ((lead & 0x1F) << 6) | (c(byte + 1) & 0x3F);
    }
    if (lead < 0xF0) {
        return ((lead & 0x0F) << 12) | ((c(byte + 1) & 0x3F) << 6) | (c(byte + 2) & 0x3F);
    }
    return 0x110000;  // outside what the quick analysis knows
}

// Line-break classes the quick analysis knows (a subset of Unicode's line-breaking classes).
enum class BreakClass {
    Letter,
    Space,
    Glue,
    Hyphen,
    After,
    Dash,
    Close,
    Open,
    Newline,
    Object,
    SoftHyphen
};

constexpr std::uint32_t kSoftHyphen = 0xAD;

// The class of each printable ASCII character, tab and newline (Classify refuses the others).
constexpr std::array<BreakClass, 0x80> AsciiClasses() {
    std::array<BreakClass, 0x80> classes{};
    for (std::uint32_t cp = 0; cp < 0x80; ++cp) {
        BreakClass type = BreakClass::Letter;
        if (cp == ' ' || cp == '\t') {
            type = BreakClass::Space;
        } else if (cp == '\n') {
            type = BreakClass::Newline;
        } else if (cp == '-') {
            type = BreakClass::Hyphen;
        } else if (cp == '.' || cp == ',' || cp == ':' || cp == ';' || cp == '!' || cp == '?' ||
                   cp == ')' || cp == ']' || cp == '}' || cp == '/') {
            type = BreakClass::Close;
        } else if (cp == '(' || cp == '[' || cp == '{') {
            type = BreakClass::Open;
        }
        classes[cp] = type;
    }
    return classes;
}

bool Classify(std::uint32_t cp, BreakClass& type) {
    static constexpr std::array<BreakClass, 0x80> kAscii = AsciiClasses();
    if (cp < 0x80) {
        // Control characters other than tab and newline, and DEL, are for Pango.
        if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F) {
            return false;
        }
        type = kAscii[cp];
        return true;
    }
    if (cp == ' ' || cp == '\t') {
        type = BreakClass::Space;
    } else if (cp == '\n' || cp == 0x2028) {
        type = BreakClass::Newline;
    } else if (cp == 0xA0 || cp == 0x2011) {
        type = BreakClass::Glue;
    } else if (cp == '-') {
        type = BreakClass::Hyphen;
    } else if (cp == kSoftHyphen) {
        type = BreakClass::SoftHyphen;
    } else if (cp == 0x2013 || cp == 0x2010) {
        type = BreakClass::After;
    } else if (cp == 0x2014) {
        type = BreakClass::Dash;
    } else if (cp == '.' || cp == ',' || cp == ':' || cp == ';' || cp == '!' || cp == '?' ||
               cp == ')' || cp == ']' || cp == '}' || cp == '/') {
        type = BreakClass::Close;
    } else if (cp == '(' || cp == '[' || cp == '{') {
        type = BreakClass::Open;
    } else if (cp == 0xFFFC) {
        type = BreakClass::Object;
    } else if ((cp > 0x20 && cp < 0x7F) || (cp >= 0xA1 && cp <= 0x24F) ||
               (cp >= 0x2018 && cp <= 0x2027 && cp != 0x2024 && cp != 0x2025)) {
        type = BreakClass::Letter;  // letters, digits, quotes and the rest of plain Latin text
    } else {
        return false;
    }
    return true;
}

// Break opportunities of plain Latin text without the cost of the full Unicode analysis: after
// spaces (not before closing punctuation), after hyphens, soft hyphens and en dashes before
// letters, around em dashes and image boxes, and forced after line separators. False when the text
// holds anything else, for which the caller asks Pango.
bool LatinBreaks(const std::string& text, const std::vector<std::uint32_t>& charByte,
                 std::vector<PangoLogAttr>& breaks) {
    const std::size_t chars = charByte.size() - 1;
    BreakClass before = BreakClass::Space;
    for (std::size_t c = 0; c < chars; ++c) {
        const std::uint32_t cp = CodePoint(text, charByte[c]);
        BreakClass type;
        if (!Classify(cp, type)) {
            return false;
        }
        PangoLogAttr& attr = breaks[c];
        attr.is_white = type == BreakClass::Space || type == BreakClass::Newline || cp == 0xA0;
        attr.is_expandable_space = cp == ' ';
        attr.is_char_break = 1;
        if (c > 0 && before == BreakClass::Newline) {
            attr.is_mandatory_break = attr.is_line_break = 1;
        } else if (c > 0) {
            bool allowed = false;
            if (type == BreakClass::Space || type == BreakClass::Close ||
                type == BreakClass::Glue || before == BreakClass::Glue ||
                type == BreakClass::Newline) {
                allowed = false;
            } else if (before == BreakClass::Space) {
                allowed = true;
            } else if (before == BreakClass::SoftHyphen) {
                allowed = type == BreakClass::Letter;
            } else if (before == BreakClass::Hyphen || before == BreakClass::After) {
                allowed = type == BreakClass::Letter && !(cp >= '0' && cp <= '9');
            } else if (type == BreakClass::Dash) {
                allowed = before != BreakClass::Dash && before != BreakClass::Open;
            } else if (before == BreakClass::Dash) {
                allowed = type != BreakClass::Dash;
            } else if (type == BreakClass::Object || before == BreakClass::Object) {
                allowed = before != BreakClass::Open;
            }
            attr.is_line_break = allowed ? 1 : 0;
        }
        before = type;
    }
    breaks[chars].is_line_break = breaks[chars].is_mandatory_break = 1;
    return true;
}

// A shaped item. Its glyphs are copied into the paragraph's arrays and Pango's item and glyph
// string let go of at once: a paragraph of many short runs (100,000 links) held 300 bytes of
// them a run until its lines were placed.
struct Shaped {
    int offset = 0, length = 0;  // bytes of the paragraph
    int level = 0;               // bidi embedding level
    PangoFont* font = nullptr;   // held by the breaker's metrics
    std::uint32_t firstGlyph = 0, glyphCount = 0;
    // Kept only for an item holding a soft hyphen, whose hyphen is shaped in its analysis.
    PangoItem* item = nullptr;
    PangoGlyphString* hyphen = nullptr;  // what a soft hyphen ending a line shows, when asked
    float ascent = 0, descent = 0;
    std::uint32_t color = 0;
    bool underline = false, lineThrough = false;
    float rise = 0;
};

struct Slice {
    const Shaped* shaped;
    std::uint32_t start, end;  // bytes of the paragraph
};

// Han, kana and the CJK punctuation and full-width forms: scripts written without spaces.
bool IsIdeographic(std::uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

bool IsSoftHyphen(const std::string& text, std::uint32_t byte) {
    return text.compare(byte, 2, "\xC2\xAD") == 0;
}

enum class Side { Left, Right, Center, Both };

// The side a line's text keeps to; the last line of a justified paragraph keeps to the start.
Side SideOf(const Block& block, bool lastOfParagraph) {
    const Side start = block.rtl ? Side::Right : Side::Left;
    switch (block.align) {
        case TextAlign::Start:
            return start;
        case TextAlign::End:
            return block.rtl ? Side::Left : Side::Right;
        case TextAlign::Left:
            return Side::Left;
        case TextAlign::Right:
            return Side::Right;
        case TextAlign::Center:
            return Side::Center;
        case TextAlign::Justify:
            return lastOfParagraph ? start : Side::Both;
    }
    return start;
}

// Puts a line's slices in visual order from their bidi levels (rule L2 of the Unicode bidi
// algorithm): from the highest level down to the lowest odd one, every run of slices at that
// level or above is reversed. Within a slice the shaper already ordered the glyphs.
void ReorderVisually(std::vector<Slice>& slices) {
    int highest = 0, lowestOdd = 256;
    for (const Slice& slice : slices) {
        int level = slice.shaped->level;
        highest = std::max(highest, level);
        if (level & 1) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    for (int level = highest; level >= lowestOdd; --level) {
        for (std::size_t i = 0; i < slices.size();) {
            if (slices[i].shaped->level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < slices.size() && slices[j].shaped->level >= level) {
                ++j;
            }
            std::reverse(slices.begin() + static_cast<std::ptrdiff_t>(i),
                         slices.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
}

// Every reader hands on valid UTF-8; should a stray byte come through all the same, it stands
// as '?' here (the same length, so every byte offset holds) rather than reach Pango.
const std::string& SameLengthValidText(const std::string& text, std::string& repaired) {
    const char* end = nullptr;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
        return text;
    }
    repaired = text;
    while (!g_utf8_validate(repaired.data(), static_cast<gssize>(repaired.size()), &end)) {
        repaired[static_cast<std::size_t>(end - repaired.data())] = '?';
    }
    return repaired;
}

// Breaks one paragraph (a block's text) into lines, in named steps: break opportunities, what
// characters add to their glyphs' width, shaping, choosing where the lines end, and placing
// each line's glyphs.
class ParagraphBreaker {
public:
    ParagraphBreaker(TextContext& context, const ItemLayout& layout, const Block& block,
                     const std::string& text, GlyphSink* sink,
                     std::vector<std::vector<CharBox>>* carets)
        : context_(context),
          layout_(layout),
          block_(block),
          text_(text),
          length_(static_cast<int>(text.size())),
          sink_(sink),
          carets_(carets) {}
    ParagraphBreaker(const ParagraphBreaker&) = delete;
    ParagraphBreaker& operator=(const ParagraphBreaker&) = delete;

    ~ParagraphBreaker() {
        for (Shaped& s : shaped_) {
            if (s.hyphen) {
                pango_glyph_string_free(s.hyphen);
            }
            if (s.item) {
                pango_item_free(s.item);
            }
        }
        for (const auto& [font, extents] : metrics_) {
            g_object_unref(font);
        }
    }

    void breakLines(std::uint32_t from, std::uint32_t firstIndex, bool onlyOne, bool continues,
                    std::vector<BrokenLine>& lines) {
        findBreaks();
        spreadRunsOverCharacters();
        shapeItems();
        const std::vector<std::pair<int, int>> ranges = chooseLines(from, firstIndex, onlyOne);
        for (std::size_t index = 0; index < ranges.size(); ++index) {
            lines.push_back(placeLine(ranges[index], firstIndex + index, index + 1 == ranges.size(),
                                      continues));
        }
    }

private:
    // Pango writes one break entry per character as it counts them, plus one: on valid text
    // SplitCharacters counts them the same way.
    void findBreaks() {
        SplitCharacters(text_, charByte_, charOfByte_);
        chars_ = static_cast<int>(charByte_.size()) - 1;
        breaks_.resize(static_cast<std::size_t>(chars_) + 1);
        latin_ = LatinBreaks(text_, charByte_, breaks_);
        if (!latin_) {
            pango_get_log_attrs(text_.data(), length_, -1, pango_language_get_default(),
                                breaks_.data(), static_cast<int>(breaks_.size()));
        }
        // Soft hyphens of text with `hyphens: none` give no opportunity.
        for (const InlineRun& run : block_.runs) {
            if (!run.hyphensNone) {
                continue;
            }
            for (std::uint32_t c = charOfByte_[run.start]; c < charOfByte_[run.end]; ++c) {
                if (static_cast<int>(c) + 1 < chars_ && IsSoftHyphen(text_, charByte_[c])) {
                    breaks_[c + 1].is_line_break = 0;
                }
            }
        }
    }

    // Letter spacing, inline boxes' sides and pictures, character by character.
    void spreadRunsOverCharacters() {
        // Image boxes take their own width; their character's glyph is not drawn.
        boxOf_.assign(chars_, nullptr);
        for (const InlineRun& run : block_.runs) {
            if (run.letterSpacing != 0) {
                if (!spaced_) {
                    spacingOf_.assign(chars_, 0.0f);
                    spaced_ = true;
                }
                for (std::uint32_t c = charOfByte_[run.start]; c < charOfByte_[run.end]; ++c) {
                    spacingOf_[c] = run.letterSpacing;
                }
            }
        }
        // The room inline boxes' margins, borders and padding take beside their first and last
        // characters: the line breaker counts it like the characters' own width.
        if (!block_.edges.empty()) {
            leadOf_.assign(chars_, 0.0f);
            trailOf_.assign(chars_, 0.0f);
            for (const InlineEdge& edge : block_.edges) {
                if (edge.byte < text_.size()) {
                    leadOf_[charOfByte_[edge.byte]] += edge.before;
                    trailOf_[charOfByte_[edge.byte]] += edge.after;
                }
            }
        }
        for (const InlineRun& run : block_.runs) {
            if (run.boxWidth > 0) {
                for (std::uint32_t c = charOfByte_[run.start]; c < charOfByte_[run.end]; ++c) {
                    boxOf_[c] = &run;
                }
            }
        }
    }

    // Itemizes and shapes the text; every character gets its width.
    void shapeItems() {
        PangoContext* pango = context_.pango();
        PangoAttrList* attributes = Attributes(layout_, block_);
        flags_ = pango_context_get_round_glyph_positions(pango) ? PANGO_SHAPE_ROUND_POSITIONS
                                                                : PANGO_SHAPE_NONE;
        widths_.assign(chars_, 0);
        shaped_.reserve(block_.runs.size() + 1);
        glyphInfos_.reserve(static_cast<std::size_t>(chars_));
        glyphClusters_.reserve(static_cast<std::size_t>(chars_));
        PangoGlyphString* glyphs = pango_glyph_string_new();
        auto take = [&](PangoItem* item) { takeItem(item, glyphs); };
        const bool quick = latin_ && !block_.rtl && context_.quickItemizer() &&
                           context_.quickItemizer()->itemize(pango, text_, attributes, take);
        if (!quick) {
            GList* items = pango_itemize_with_base_dir(
                pango, block_.rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR, text_.data(), 0,
                length_, attributes, nullptr);
            for (GList* node = items; node; node = node->next) {
                take(static_cast<PangoItem*>(node->data));
            }
            g_list_free(items);
        }
        pango_glyph_string_free(glyphs);
        pango_attr_list_unref(attributes);
    }

    // Shapes an item in `glyphs` and keeps what the lines need of it.
    void takeItem(PangoItem* item, PangoGlyphString* glyphs) {
        shapeItem(item, glyphs);
        Shaped s;
        s.offset = item->offset;
        s.length = item->length;
        s.level = item->analysis.level;
        s.font = item->analysis.font;
        s.firstGlyph = static_cast<std::uint32_t>(glyphInfos_.size());
        s.glyphCount = static_cast<std::uint32_t>(glyphs->num_glyphs);
        glyphInfos_.insert(glyphInfos_.end(), glyphs->glyphs, glyphs->glyphs + glyphs->num_glyphs);
        glyphClusters_.insert(glyphClusters_.end(), glyphs->log_clusters,
                              glyphs->log_clusters + glyphs->num_glyphs);
        takeWidths(item, glyphs);
        takeMetrics(s);
        takeAttributes(item, s);
        if (std::string_view(text_).substr(s.offset, s.length).find("\xC2\xAD") !=
            std::string_view::npos) {
            s.item = item;
        } else {
            pango_item_free(item);
        }
        shaped_.push_back(s);
    }

    void shapeItem(const PangoItem* item, PangoGlyphString* glyphs) {
        ShapeCache* cache = context_.shapeCache();
        if (cache && latin_ && ShapeCache::Suits(item)) {
            cache->shape(text_.data(), length_, item, flags_, glyphs);
        } else {
            pango_shape_with_flags(text_.data() + item->offset, item->length, text_.data(), length_,
                                   &item->analysis, glyphs, static_cast<PangoShapeFlags>(flags_));
        }
        if (spaced_) {
            // Letter spacing widens each cluster; widths, breaks and painting all see it.
            for (int g = 0; g < glyphs->num_glyphs; ++g) {
                PangoGlyphInfo& glyph = glyphs->glyphs[g];
                std::uint32_t c = charOfByte_[item->offset + glyphs->log_clusters[g]];
                if (glyph.attr.is_cluster_start && c < spacingOf_.size() && spacingOf_[c] != 0) {
                    glyph.geometry.width += ToPangoUnits(spacingOf_[c]);
                }
            }
        }
        if (!leadOf_.empty()) {
            for (int g = 0; g < glyphs->num_glyphs; ++g) {
                PangoGlyphInfo& glyph = glyphs->glyphs[g];
                std::uint32_t c = charOfByte_[item->offset + glyphs->log_clusters[g]];
                if (glyph.attr.is_cluster_start && leadOf_[c] != 0) {
                    const int lead = ToPangoUnits(leadOf_[c]);
                    glyph.geometry.x_offset += lead;
                    glyph.geometry.width += lead;
                }
                const bool lastOfCluster =
                    g + 1 == glyphs->num_glyphs || glyphs->glyphs[g + 1].attr.is_cluster_start;
                if (lastOfCluster && trailOf_[c] != 0) {
                    glyph.geometry.width += ToPangoUnits(trailOf_[c]);
                }
            }
        }
    }

    void takeWidths(const PangoItem* item, PangoGlyphString* glyphs) {
        std::vector<int> logical(item->num_chars);
        pango_glyph_string_get_logical_widths(glyphs, text_.data() + item->offset, item->length,
                                              item->analysis.level, logical.data());
        std::uint32_t first = charOfByte_[item->offset];
        for (int k = 0; k < item->num_chars && first + k < widths_.size(); ++k) {
            const InlineRun* box = boxOf_[first + k];
            widths_[first + k] = box ? box->boxWidth : static_cast<float>(logical[k]) / PANGO_SCALE;
        }
    }

    void takeMetrics(Shaped& s) {
        PangoFont* font = s.font;
        auto it = metrics_.find(font);
        if (it == metrics_.end()) {
            // Held while the paragraph's items are let go of.
            it = metrics_.emplace(PANGO_FONT(g_object_ref(font)), AscentAndDescent(font)).first;
        }
        s.ascent = it->second.ascent;
        s.descent = it->second.descent;
    }

    // The colour and decorations the item's attributes give it.
    void takeAttributes(const PangoItem* item, Shaped& s) const {
        s.color = block_.color;
        for (GSList* a = item->analysis.extra_attrs; a; a = a->next) {
            auto* attribute = static_cast<PangoAttribute*>(a->data);
            switch (attribute->klass->type) {
                case PANGO_ATTR_FOREGROUND: {
                    if (s.color != kInvisibleColor) {
                        const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
                        s.color = ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
                    }
                    break;
                }
                case PANGO_ATTR_FOREGROUND_ALPHA:
                    s.color = kInvisibleColor;
                    break;
                case PANGO_ATTR_UNDERLINE:
                    s.underline = reinterpret_cast<PangoAttrInt*>(attribute)->value != 0;
                    break;
                case PANGO_ATTR_STRIKETHROUGH:
                    s.lineThrough = reinterpret_cast<PangoAttrInt*>(attribute)->value != 0;
                    break;
                case PANGO_ATTR_RISE:
                    s.rise = static_cast<float>(reinterpret_cast<PangoAttrInt*>(attribute)->value) /
                             PANGO_SCALE;
                    break;
                default:
                    break;
            }
        }
    }

    // A soft hyphen that ends a line shows as a hyphen, shaped in its item's font when first
    // needed.
    const PangoGlyphString* hyphenAt(int c) {
        auto found = std::upper_bound(shaped_.begin(), shaped_.end(), charByte_[c],
                                      [](std::uint32_t byte, const Shaped& s) {
                                          return byte < static_cast<std::uint32_t>(s.offset);
                                      });
        if (found == shaped_.begin()) {
            return nullptr;
        }
        Shaped& s = *(found - 1);
        if (!s.hyphen && s.item) {
            PangoAnalysis analysis = s.item->analysis;
            analysis.flags |= PANGO_ANALYSIS_FLAG_NEED_HYPHEN;
            s.hyphen = pango_glyph_string_new();
            pango_shape_with_flags(
                text_.data() + charByte_[c], static_cast<int>(charByte_[c + 1] - charByte_[c]),
                text_.data(), length_, &analysis, s.hyphen, static_cast<PangoShapeFlags>(flags_));
        }
        return s.hyphen;
    }

    float hyphenWidth(int c) {
        const PangoGlyphString* hyphen = hyphenAt(c);
        return hyphen ? static_cast<float>(
                            pango_glyph_string_get_width(const_cast<PangoGlyphString*>(hyphen))) /
                            PANGO_SCALE
                      : 0.0f;
    }

    // Room on the block's line `index`: the first takes the indent, the first few make way for
    // a floated initial.
    float insetOf(std::size_t index) const {
        return (index == 0 ? block_.textIndent : 0) +
               (index < block_.floatLines ? block_.floatWidth : 0);
    }

    // Greedy breaking: as many characters as fit, up to the last break opportunity (a soft
    // hyphen's only when its hyphen fits too); spaces at the end of a line hang beyond it; a
    // word longer than the line is cut where it overflows. Returns the lines' characters.
    std::vector<std::pair<int, int>> chooseLines(std::uint32_t from, std::uint32_t firstIndex,
                                                 bool onlyOne) {
        const bool wraps =
            block_.whiteSpace != WhiteSpace::Pre && block_.whiteSpace != WhiteSpace::NoWrap;
        std::vector<std::pair<int, int>> ranges;
        for (int start = static_cast<int>(charOfByte_[std::min<std::size_t>(from, text_.size())]);
             start < chars_ && !(onlyOne && !ranges.empty());) {
            float available = block_.width - insetOf(firstIndex + ranges.size());
            if (!wraps) {
                available = std::numeric_limits<float>::infinity();
            }
            float x = 0;
            int lastBreak = -1;
            int end = chars_;
            for (int i = start; i < chars_; ++i) {
                if (i > start && breaks_[i].is_mandatory_break) {
                    end = i;
                    break;
                }
                if (i > start && breaks_[i].is_line_break &&
                    (!IsSoftHyphen(text_, charByte_[i - 1]) ||
                     x + hyphenWidth(i - 1) <= available)) {
                    lastBreak = i;
                }
                if (!breaks_[i].is_white && i > start && x + widths_[i] > available) {
                    end = lastBreak > start ? lastBreak : i;
                    break;
                }
                x += widths_[i];
            }
            ranges.emplace_back(start, end);
            start = end;
        }
        return ranges;
    }

    // Justified text stretches at its spaces and, in Chinese and Japanese, which have none,
    // between the characters a line may break between.
    bool stretchesAfter(int c, int trimmed) const {
        return breaks_[c].is_expandable_space ||
               (c + 1 < trimmed && breaks_[c + 1].is_line_break && !breaks_[c].is_white &&
                !breaks_[c + 1].is_white &&
                (IsIdeographic(CodePoint(text_, charByte_[c])) ||
                 IsIdeographic(CodePoint(text_, charByte_[c + 1]))));
    }

    // One line of characters [cs, ce), the block's line `index`: aligned, its glyphs placed in
    // visual order.
    BrokenLine placeLine(std::pair<int, int> range, std::size_t index, bool lastLine,
                         bool continues) {
        auto [cs, ce] = range;
        int trimmed = ce;
        while (trimmed > cs && breaks_[trimmed - 1].is_white) {
            --trimmed;
        }
        // The indent and a floated initial's room are at the start side: the right in a
        // right-to-left paragraph.
        float indent = insetOf(index);
        float available = block_.width - indent;
        // The end of the text is a forced break unless the paragraph goes on after it.
        bool lastOfParagraph = ce == chars_ ? !continues : breaks_[ce].is_mandatory_break != 0;
        // A line broken at a soft hyphen shows a hyphen in its place.
        const int hyphenChar =
            !lastOfParagraph && trimmed == ce && IsSoftHyphen(text_, charByte_[ce - 1]) ? ce - 1
                                                                                        : -1;
        float width = hyphenChar >= 0 ? hyphenWidth(hyphenChar) : 0;
        int spaces = 0;
        for (int c = cs; c < trimmed; ++c) {
            width += widths_[c];
        }
        if (SideOf(block_, lastOfParagraph) == Side::Both) {
            for (int c = cs; c < trimmed; ++c) {
                spaces += stretchesAfter(c, trimmed) ? 1 : 0;
            }
        }
        float offset = 0, perSpace = 0;
        switch (SideOf(block_, lastOfParagraph)) {
            case Side::Left:
                break;
            case Side::Right:
                offset = available - width;
                break;
            case Side::Center:
                offset = (available - width) / 2;
                break;
            case Side::Both:
                if (spaces > 0 && width < available) {
                    perSpace = (available - width) / static_cast<float>(spaces);
                }
                break;
        }
        BrokenLine line;
        line.startByte = charByte_[cs];
        line.endByte = charByte_[ce];
        line.x = (block_.rtl ? 0 : indent) + std::max(offset, 0.0f);
        // Text floated right at the end of the block stands at the right edge of the last line;
        // when it wrapped onto a line of its own, the whole line moves.
        float tailShift = 0;
        if (lastLine && block_.floatRight > 0 && block_.floatRight < text_.size()) {
            const float shift = block_.width - (line.x + width);
            if (shift > 0 && block_.floatRight <= line.startByte) {
                line.x += shift;
            } else if (shift > 0 && block_.floatRight < line.endByte) {
                tailShift = shift;
            }
        }
        std::vector<Slice> slices = slicesOf(line, tailShift > 0);
        std::vector<CharBox> boxes;
        if (carets_) {
            boxes.resize(ce - cs);
            for (int c = cs; c < ce; ++c) {
                boxes[c - cs].byte = charByte_[c];
                boxes[c - cs].lineBreak = breaks_[c].is_line_break;
                boxes[c - cs].x0 = std::numeric_limits<float>::quiet_NaN();
            }
        }
        if (sink_) {
            line.firstRun = static_cast<std::uint32_t>(sink_->runs->size());
        }
        LinePlacement placement{cs, trimmed, hyphenChar, perSpace, tailShift, line.x, false};
        for (const Slice& slice : slices) {
            placeSlice(slice, placement, line, boxes);
        }
        if (sink_) {
            line.runCount = static_cast<std::uint32_t>(sink_->runs->size()) - line.firstRun;
        }
        if (carets_) {
            // Characters inside a cluster, and hanging spaces, sit at the end of what precedes.
            float last = line.x;
            for (CharBox& charBox : boxes) {
                if (std::isnan(charBox.x0)) {
                    charBox.x0 = charBox.x1 = last;
                }
                last = charBox.x1;
            }
            carets_->push_back(std::move(boxes));
        }
        return line;
    }

    // The shaped items on the line, in visual order; with `splitTail`, the item holding the
    // start of a right-floated tail is cut there. Takes the items' ascent and descent.
    std::vector<Slice> slicesOf(BrokenLine& line, bool splitTail) const {
        std::vector<Slice> slices;
        // The items are in the text's order: only those from the line's start on are looked
        // at, so that a paragraph of many short items costs as much as its lines.
        auto first = std::upper_bound(shaped_.begin(), shaped_.end(), line.startByte,
                                      [](std::uint32_t byte, const Shaped& s) {
                                          return byte < static_cast<std::uint32_t>(s.offset);
                                      });
        if (first != shaped_.begin()) {
            --first;
        }
        for (auto it = first;
             it != shaped_.end() && static_cast<std::uint32_t>(it->offset) < line.endByte; ++it) {
            const Shaped& s = *it;
            auto begin = std::max<std::uint32_t>(line.startByte, s.offset);
            auto stop = std::min<std::uint32_t>(line.endByte, s.offset + s.length);
            if (begin < stop) {
                slices.push_back({&s, begin, stop});
                line.ascent = std::max(line.ascent, s.ascent);
                line.descent = std::max(line.descent, s.descent);
            }
        }
        if (splitTail) {
            for (std::size_t i = 0; i < slices.size(); ++i) {
                if (slices[i].start < block_.floatRight && block_.floatRight < slices[i].end) {
                    Slice tail = slices[i];
                    tail.start = block_.floatRight;
                    slices[i].end = block_.floatRight;
                    slices.insert(slices.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
                    break;
                }
            }
        }
        ReorderVisually(slices);
        return slices;
    }

    // Where the glyphs of a line being placed stand.
    struct LinePlacement {
        int firstChar, trimmed;  // hanging spaces from `trimmed` on are not drawn
        int hyphenChar;          // the soft hyphen shown as a hyphen, or -1
        float perSpace;          // justification
        float tailShift;         // of a right-floated tail
        float x;
        bool hyphenDrawn;
    };

    // Places a slice's glyphs at `at.x` on, into the sink's runs and the line's caret boxes.
    void placeSlice(const Slice& slice, LinePlacement& at, BrokenLine& line,
                    std::vector<CharBox>& boxes) {
        float& x = at.x;
        if (at.tailShift > 0 && slice.start == block_.floatRight) {
            x += at.tailShift;
        }
        const Shaped& s = *slice.shaped;
        const PangoGlyphInfo* infos = glyphInfos_.data() + s.firstGlyph;
        const int* clusters = glyphClusters_.data() + s.firstGlyph;
        const int glyphCount = static_cast<int>(s.glyphCount);
        GlyphSink* sink = sink_;
        GlyphRun run;
        if (sink) {
            run.font = sink->fontIndex(s.font);
            run.color = s.color;
            run.rise = s.rise;
            run.first = static_cast<std::uint32_t>(sink->glyphs->size());
            run.x0 = x;
        }
        float runStart = x;
        // Inlined: it runs for every glyph of a book, and a call each added 8% to breaking.
        auto place = [&](const PangoGlyphInfo& info) __attribute__((always_inline)) {
            float glyphX = x + static_cast<float>(info.geometry.x_offset) / PANGO_SCALE;
            float glyphRise = s.rise - static_cast<float>(info.geometry.y_offset) / PANGO_SCALE;
            if (sink && info.glyph < 0x10000) {
                // A glyph moved up or down (a mark) or too far for 16 bits gets a run of its
                // own.
                if (glyphRise != run.rise || std::abs(glyphX - run.x0) * 8 > 32000) {
                    run.count = static_cast<std::uint32_t>(sink->glyphs->size()) - run.first;
                    if (run.count > 0) {
                        run.x1 = x;
                        sink->runs->push_back(run);
                    }
                    run.first = static_cast<std::uint32_t>(sink->glyphs->size());
                    run.x0 = glyphX;
                    run.rise = glyphRise;
                }
                Glyph glyph;
                glyph.id = static_cast<std::uint16_t>(info.glyph);
                glyph.dx8 = static_cast<std::int16_t>(std::lround((glyphX - run.x0) * 8));
                sink->glyphs->push_back(glyph);
            }
            x += static_cast<float>(info.geometry.width) / PANGO_SCALE;
        };
        auto placeHyphen = [&]() {
            if (const PangoGlyphString* hyphen = hyphenAt(at.hyphenChar)) {
                for (int h = 0; h < hyphen->num_glyphs; ++h) {
                    place(hyphen->glyphs[h]);
                }
            }
            at.hyphenDrawn = true;
        };
        int previousCluster = -1;
        // Left-to-right glyphs follow their clusters: start at the slice's first.
        int firstGlyph = 0;
        if (!(s.level & 1)) {
            int wanted = static_cast<int>(slice.start - s.offset);
            firstGlyph = static_cast<int>(
                std::lower_bound(clusters, clusters + glyphCount, wanted) - clusters);
        }
        for (int g = firstGlyph; g < glyphCount; ++g) {
            const PangoGlyphInfo& info = infos[g];
            std::uint32_t byte = s.offset + clusters[g];
            if (byte < slice.start || byte >= slice.end) {
                if (!(s.level & 1) && byte >= slice.end) {
                    break;
                }
                continue;
            }
            std::uint32_t c = charOfByte_[byte];
            if (static_cast<int>(c) >= at.trimmed) {
                continue;  // hanging spaces are not drawn
            }
            bool clusterStart = clusters[g] != previousCluster;
            previousCluster = clusters[g];
            float before = x;
            const InlineRun* box = boxOf_[c];
            if (box) {
                line.hasBox = true;
                line.ascent = std::max(line.ascent, box->boxHeight);
                x += clusterStart ? box->boxWidth : 0;
            } else {
                place(info);
                if (static_cast<int>(c) == at.hyphenChar && !at.hyphenDrawn) {
                    placeHyphen();
                }
                if (clusterStart && at.perSpace > 0 &&
                    stretchesAfter(static_cast<int>(c), at.trimmed)) {
                    x += at.perSpace;
                }
            }
            if (carets_) {
                CharBox& charBox = boxes[c - at.firstChar];
                charBox.box = box != nullptr;
                if (std::isnan(charBox.x0)) {
                    charBox.x0 = std::min(before, x);
                    charBox.x1 = std::max(before, x);
                } else {
                    charBox.x0 = std::min({charBox.x0, before, x});
                    charBox.x1 = std::max({charBox.x1, before, x});
                }
            }
        }
        // A soft hyphen the shaper folded into another cluster: its hyphen ends the slice.
        if (at.hyphenChar >= 0 && !at.hyphenDrawn && charByte_[at.hyphenChar] >= slice.start &&
            charByte_[at.hyphenChar] < slice.end) {
            placeHyphen();
        }
        if (sink) {
            run.count = static_cast<std::uint32_t>(sink->glyphs->size()) - run.first;
            run.x1 = x;
            if (run.count > 0) {
                sink->runs->push_back(run);
            }
            if (s.underline || s.lineThrough) {
                GlyphRun decoration = run;
                decoration.first = static_cast<std::uint32_t>(sink->glyphs->size());
                decoration.count = 0;
                decoration.x0 = runStart;
                decoration.x1 = x;
                decoration.rise = s.rise;
                decoration.underline = s.underline;
                decoration.lineThrough = s.lineThrough;
                sink->runs->push_back(decoration);
            }
        }
    }

    TextContext& context_;
    const ItemLayout& layout_;
    const Block& block_;
    const std::string& text_;
    const int length_;
    GlyphSink* sink_;
    std::vector<std::vector<CharBox>>* carets_;
    std::vector<std::uint32_t> charByte_, charOfByte_;
    int chars_ = 0;
    std::vector<PangoLogAttr> breaks_;
    bool latin_ = false;
    std::vector<const InlineRun*> boxOf_;
    std::vector<float> spacingOf_;
    bool spaced_ = false;
    std::vector<float> leadOf_, trailOf_;
    int flags_ = PANGO_SHAPE_NONE;
    std::vector<Shaped> shaped_;
    std::vector<PangoGlyphInfo> glyphInfos_;  // of every item, in the items' order
    std::vector<int> glyphClusters_;
    std::vector<float> widths_;
    std::map<PangoFont*, FontExtents> metrics_;
};

// Breaks the block's text from byte `from` on; `firstIndex` is the index in the block of the
// first line made (indent and a floated initial depend on it). `onlyOne` stops after one line;
// `continues` says the paragraph goes on after the text (its last line is not its end).
void BreakLines(TextContext& context, const ItemLayout& layout, const Block& block,
                std::uint32_t from, std::uint32_t firstIndex, bool onlyOne, bool continues,
                std::vector<BrokenLine>& lines, GlyphSink* sink,
                std::vector<std::vector<CharBox>>* carets) {
    std::string repaired;
    const std::string& text = SameLengthValidText(block.text, repaired);
    lines.clear();
    if (carets) {
        carets->clear();
    }
    if (text.empty()) {
        return;
    }
    ParagraphBreaker(context, layout, block, text, sink, carets)
        .breakLines(from, firstIndex, onlyOne, continues, lines);
}

}  // namespace

void SplitCharacters(const std::string& text, std::vector<std::uint32_t>& charByte,
                     std::vector<std::uint32_t>& charOfByte) {
    charByte.clear();
    charByte.reserve(text.size() + 1);
    charOfByte.assign(text.size() + 1, 0);
    for (std::uint32_t byte = 0; byte < text.size();) {
        const char* at = text.data() + byte;
        auto size = static_cast<std::uint32_t>(g_utf8_next_char(at) - at);
        for (std::uint32_t k = 0; k < size && byte + k < text.size(); ++k) {
            charOfByte[byte + k] = static_cast<std::uint32_t>(charByte.size());
        }
        charByte.push_back(byte);
        byte += size;
    }
    charOfByte[text.size()] = static_cast<std::uint32_t>(charByte.size());
    charByte.push_back(static_cast<std::uint32_t>(text.size()));
}

void BreakBlock(TextContext& context, const ItemLayout& layout, const Block& block,
                std::vector<BrokenLine>& lines, GlyphSink* sink,
                std::vector<std::vector<CharBox>>* carets) {
    if (block.firstLineText.empty()) {
        BreakLines(context, layout, block, 0, 0, false, false, lines, sink, carets);
        return;
    }
    // The first line in its own style, then the rest from where it ends in the block's.
    // A copy keeps every setting of the block (direction, alignment, a floated initial).
    Block first = block;
    first.text = block.firstLineText;
    first.runs = block.firstLineRuns;
    const bool continues = first.text.size() < block.text.size();
    if (continues) {
        first.floatRight = 0;  // a right-floated tail belongs to the last line
    }
    BreakLines(context, layout, first, 0, 0, true, continues, lines, sink, carets);
    if (lines.empty() || lines[0].endByte >= block.text.size()) {
        return;
    }
    std::vector<BrokenLine> rest;
    std::vector<std::vector<CharBox>> restCarets;
    BreakLines(context, layout, block, lines[0].endByte, 1, false, false, rest, sink,
               carets ? &restCarets : nullptr);
    lines.insert(lines.end(), rest.begin(), rest.end());
    if (carets) {
        for (auto& boxes : restCarets) {
            carets->push_back(std::move(boxes));
        }
    }
}

}  // namespace engine
