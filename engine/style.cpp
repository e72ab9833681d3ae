/*
 * Computes each element's style by the CSS cascade over the registered sheets, the element's
 * presentational hints and its style attribute. addSheet evaluates each media condition of a sheet
 * once, against the viewport set at that moment, so setViewport must come before the sheets it
 * should affect. compute starts from the values inherited from the parent, and cascade gathers the
 * matching declarations and orders them by origin rank, specificity and source order. It applies
 * font sizes first, then the rest, and finally settles line height and border colours. pageMargins
 * resolves @page margins against the page size over default edges.
 */
#include "engine/style.h"

#include <algorithm>
#include <cmath>

#include "engine/css_values.h"
#include "engine/presentational_hints.h"
#include "engine/selector_match.h"
#include "engine/style_properties.h"

namespace engine {

// Until setViewport is called, the viewport is the container width wide and 1.6 times as tall.
StyleResolver::StyleResolver(float rootFontSize, float dpi, float containerWidth)
    : rootFontSize_(rootFontSize),
      dpi_(dpi),
      containerWidth_(containerWidth),
      viewportWidth_(containerWidth),
      viewportHeight_(containerWidth * 1.6f) {}

// Affects only sheets added afterwards; the media results of earlier sheets are already fixed.
void StyleResolver::setViewport(float width, float height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
}

// A null sheet is ignored. The results line up one to one with sheet->media, and a rule's media
// field indexes them plus one. Example: at 192 dpi a 1200-pixel viewport is matched as 600 CSS
// pixels.
void StyleResolver::addSheet(const StyleSheet* sheet, StyleOrigin origin) {
    if (sheet) {
        Sheet entry{sheet, origin, {}};
        // Media conditions speak CSS pixels.
        float toCss = dpi_ > 0 ? 96.0f / dpi_ : 1.0f;
        for (const std::string& queries : sheet->media) {
            entry.media.push_back(
                MediaMatches(queries, viewportWidth_ * toCss, viewportHeight_ * toCss));
        }
        sheets_.push_back(std::move(entry));
    }
}

// Lengths resolve against the root font size, the dpi and the container width; fromBook is passed
// on with them.
void StyleResolver::apply(const CssDeclaration& declaration, ComputedStyle& style,
                          const ComputedStyle& parent, bool fromBook) const {
    ApplyProperty(declaration, style, parent, {rootFontSize_, dpi_, containerWidth_, fromBook});
}

// The root's starting point: the root font size and block display.
ComputedStyle StyleResolver::initial() const {
    ComputedStyle style;
    style.fontSize = rootFontSize_;
    style.display = Display::Block;
    return style;
}

namespace {

// What an element (or a pseudo-element) takes from its parent: the inherited properties; the
// others start from their initial values.
ComputedStyle Inherit(const ComputedStyle& parent) {
    ComputedStyle style = parent;
    style.display = Display::Inline;
    style.hasBackground = false;
    std::fill(std::begin(style.margin), std::end(style.margin), 0.0f);
    std::fill(std::begin(style.padding), std::end(style.padding), 0.0f);
    std::fill(std::begin(style.border), std::end(style.border), 0.0f);
    std::fill(std::begin(style.borderStyle), std::end(style.borderStyle), BorderStyle::None);
    std::fill(std::begin(style.borderWidth), std::end(style.borderWidth), -1.0f);
    style.borderColorSet = 0;
    style.percentMask &= 0x100;  // only the text indent inherits
    style.verticalAlign = VerticalAlign::Baseline;
    style.breakBefore = style.breakAfter = style.keepWithNext = false;
    style.width = style.height = -1;
    style.widthPercent = style.maxWidth = style.maxHeight = -1;
    style.maxWidthPercent = style.maxHeightPercent = -1;
    style.minWidth = style.minWidthPercent = -1;
    style.autoMargins = 0;
    style.tablePart = false;
    style.floating = Float::None;
    style.unicodeBidi = UnicodeBidi::Normal;
    style.content.clear();
    style.counterReset.clear();
    style.counterIncrement.clear();
    style.pseudoElements = 0;
    style.outOfFlow = false;
    // The -2 mark makes cascade rebuild the line height from the child's own final font size: with
    // factor 1.5, a 20-pixel child gets 30.
    if (parent.lineHeightFactor > 0) {
        style.lineHeight = -2;  // recomputed from the factor below
    }
    return style;
}

}  // namespace

ComputedStyle StyleResolver::compute(const Dom& dom, std::uint32_t element,
                                     const ComputedStyle& parent) const {
    ComputedStyle style = Inherit(parent);
    cascade(dom, element, PseudoElement::None, parent, style);
    return style;
}

// A pseudo-element inherits from its element's computed style, not from the element's parent.
ComputedStyle StyleResolver::computePseudo(const Dom& dom, std::uint32_t element,
                                           PseudoElement which,
                                           const ComputedStyle& elementStyle) const {
    ComputedStyle style = Inherit(elementStyle);
    cascade(dom, element, which, elementStyle, style);
    return style;
}

void StyleResolver::cascade(const Dom& dom, std::uint32_t element, PseudoElement which,
                            const ComputedStyle& parent, ComputedStyle& style) const {
    // Ranks, lowest first: the engine's, the book's presentational attributes, the book's, the
    // book's !important, the user's, the user's !important. The reader's sheet outranks
    // everything the book says.
    struct Match {
        int rank;
        std::uint32_t specificity;
        std::uint32_t order;
        const CssDeclaration* declaration;
        bool fromBook;
    };
    std::vector<Match> matches;
    // Source order across all sheets: a rule's index plus the rule counts of earlier sheets.
    std::uint32_t order = 0;
    std::vector<std::uint32_t> candidates;
    SelectorMatcher matcher(dom);
    const std::string& name = dom.name(element);
    const std::string* id = dom.attribute(element, "id");
    const std::string* classes = dom.attribute(element, "class");
    // Engine declarations take rank 0 whether important or not.
    auto rankOf = [](StyleOrigin origin, bool important) {
        switch (origin) {
            case StyleOrigin::Engine:
                return 0;
            case StyleOrigin::Book:
                return important ? 3 : 2;
            case StyleOrigin::User:
                return important ? 5 : 4;
        }
        return 0;
    };
    constexpr int kPresentationalRank = 1;
    for (const Sheet& sheet : sheets_) {
        const StyleSheet& rules = *sheet.sheet;
        candidates.clear();
        auto add = [&](const auto& map, const std::string& key) {
            auto it = map.find(key);
            if (it != map.end()) {
                candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            }
        };
        add(rules.byTag, name);
        if (id) {
            add(rules.byId, *id);
        }
        if (classes && !rules.byClass.empty()) {
            for (const std::string& word : Words(*classes)) {
                add(rules.byClass, word);
            }
        }
        candidates.insert(candidates.end(), rules.anyElement.begin(), rules.anyElement.end());
        // Sorted and deduplicated, so a rule reached by tag, id, class and universal keys is
        // looked at once, in sheet order.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (std::uint32_t index : candidates) {
            const CssRule& rule = rules.rules[index];
            // A rule under a media condition is kept only if addSheet found the condition true.
            if (rule.media != 0 && !sheet.media[rule.media - 1]) {
                continue;
            }
            // While computing a pseudo-element, only that pseudo-element's rules count.
            if (rule.pseudoElement != which && which != PseudoElement::None) {
                continue;
            }
            if (!matcher.matches(element, rule.selector)) {
                continue;
            }
            if (rule.pseudoElement != which) {
                // A rule of one of the element's pseudo-elements: styled when generated.
                // ::before and ::after generate only with a `content` ("*::before" resets that
                // set none cost nothing).
                const bool generates = rule.pseudoElement == PseudoElement::FirstLine ||
                                       rule.pseudoElement == PseudoElement::FirstLetter ||
                                       rule.declaresContent;
                if (generates) {
                    // Sets the bit numbered by the pseudo-element's enum value.
                    style.pseudoElements = static_cast<std::uint8_t>(
                        style.pseudoElements | (1u << static_cast<int>(rule.pseudoElement)));
                }
                continue;
            }
            for (const CssDeclaration& declaration : rule.declarations) {
                matches.push_back({rankOf(sheet.origin, declaration.important), rule.specificity,
                                   order + index, &declaration, sheet.origin == StyleOrigin::Book});
            }
        }
        order += static_cast<std::uint32_t>(rules.rules.size());
    }
    // Hints and the style attribute belong to the element only, never to its pseudo-elements.
    const std::vector<CssDeclaration> hints = which == PseudoElement::None
                                                  ? PresentationalHints(dom, element)
                                                  : std::vector<CssDeclaration>{};
    for (const CssDeclaration& declaration : hints) {
        // Rank 1 holds only hints, all with the same order, so the stable sort keeps them in the
        // order PresentationalHints returns.
        matches.push_back({kPresentationalRank, 0, order, &declaration, true});
    }
    std::vector<CssDeclaration> inlineDeclarations;
    const std::string* inlineStyle =
        which == PseudoElement::None ? dom.attribute(element, "style") : nullptr;
    if (inlineStyle) {
        inlineDeclarations = ParseDeclarations(*inlineStyle);
        for (const CssDeclaration& declaration : inlineDeclarations) {
            // The largest specificity puts the style attribute above every selector of its rank,
            // normal or !important.
            matches.push_back({rankOf(StyleOrigin::Book, declaration.important), 0xFFFFFFFFu, order,
                               &declaration, true});
        }
    }
    // Ascending, so declarations are applied from weakest to strongest and the strongest comes
    // last.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.specificity != b.specificity) {
            return a.specificity < b.specificity;
        }
        return a.order < b.order;
    });
    // font-size first: ems of every other property refer to it.
    for (const Match& match : matches) {
        // In cascade order, so a font-size ranked after a font shorthand wins over it.
        if (match.declaration->property == "font-size" || match.declaration->property == "font") {
            apply(*match.declaration, style, parent, match.fromBook);
        }
    }
    // The font shorthand was applied whole above; longhands it overrides are left out.
    std::size_t lastFont = 0;
    // One past the last font shorthand, zero when there is none.
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (matches[i].declaration->property == "font") {
            lastFont = i + 1;
        }
    }
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const std::string& property = matches[i].declaration->property;
        if (property == "font-size" || property == "font") {
            continue;
        }
        // Example: ranked font-weight, font, font-style, the weight is dropped and the style
        // applies.
        if (i < lastFont &&
            (property == "font-family" || property == "font-weight" || property == "font-style" ||
             property == "font-variant" || property == "line-height")) {
            continue;
        }
        apply(*matches[i].declaration, style, parent, matches[i].fromBook);
    }
    // After the cascade, so the factor multiplies the final font size: 1.2 with 15 pixels gives
    // 18.
    if (style.lineHeight == -2) {
        style.lineHeight = style.fontSize * style.lineHeightFactor;
    }
    // A border without a colour of its own takes the element's final text colour.
    for (int side = 0; side < 4; ++side) {
        // borderColorSet holds one bit a side for colours set explicitly; after the cascade, color
        // holds its final value.
        if (!(style.borderColorSet & (1u << side))) {
            style.borderColor[side] = style.color;
        }
    }
}

PageMargins StyleResolver::pageMargins(float pageWidth, float pageHeight) const {
    PageMargins margins;
    // The page's own margin where no sheet sets one: lines that touch the screen's edges are
    // hard to read.
    const float side = std::round(pageWidth * 0.04f);
    // Example: a 1000 by 1600 page gets 40 on each side and 32 at top and bottom.
    const float edge = std::round(pageHeight * 0.02f);
    float sides[4] = {edge, side, edge, side};
    for (const Sheet& sheet : sheets_) {
        for (const CssDeclaration& declaration : sheet.sheet->page) {
            // Each @page declaration is applied alone to a fresh style whose margins start at -1,
            // so only the sides it sets come out non-negative. A resolver built on the page width
            // resolves container-relative values against the page.
            ComputedStyle scratch = initial();
            std::fill(std::begin(scratch.margin), std::end(scratch.margin), -1.0f);
            StyleResolver widthBased(rootFontSize_, dpi_, pageWidth);
            widthBased.apply(declaration, scratch, scratch);
            for (int i = 0; i < 4; ++i) {
                // Later declarations and later sheets override earlier ones; a negative result
                // leaves the side as it was.
                if (scratch.margin[i] >= 0) {
                    sides[i] = scratch.margin[i];
                }
            }
        }
    }
    // sides runs top, right, bottom, left, the order of the margin array.
    margins.top = sides[0];
    margins.right = sides[1];
    margins.bottom = sides[2];
    margins.left = sides[3];
    return margins;
}

}  // namespace engine
