#pragma once

// A CSS reader for the style sheets books carry: selectors of type, class, id, universal and
// attribute forms with the structural pseudo-classes and :not(), all four combinators, the
// pseudo-elements ::first-line, ::first-letter, ::before and ::after, declarations with
// !important, @media for the screen, @import, @page and @font-face. Rules with selectors it does
// not understand are dropped whole, as a browser drops what it cannot parse.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct CssDeclaration {
    std::string property;  // lower case
    std::string value;
    bool important = false;
};

struct CssAttributeTest {
    enum class Kind : std::uint8_t {
        Exists,     // [a]
        Equals,     // [a=v]
        Word,       // [a~=v]
        DashStart,  // [a|=v]
        Prefix,     // [a^=v]
        Suffix,     // [a$=v]
        Contains    // [a*=v]
    };
    std::string name;  // lower case
    std::string value;
    Kind kind = Kind::Exists;
};

enum class CssPseudo : std::uint8_t {
    FirstChild,
    LastChild,
    OnlyChild,
    FirstOfType,
    LastOfType,
    OnlyOfType,
    Empty,
    Root,
    Link,  // a[href]
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    Never,  // :hover, :visited ...: a page on a reader's screen is never in those states
};

enum class PseudoElement : std::uint8_t { None, FirstLine, FirstLetter, Before, After };

struct CssPseudoTest {
    CssPseudo kind = CssPseudo::FirstChild;
    int a = 0, b = 1;  // an+b of the nth forms
};

struct CssCompound {
    std::string tag;  // "" for any
    std::string id;
    std::vector<std::string> classes;
    std::vector<CssAttributeTest> attributes;
    std::vector<CssPseudoTest> pseudos;
    // :not(): the element may match none of these selectors (each left to right).
    std::vector<std::vector<CssCompound>> negations;
    // To the compound on its left: ' ' descendant, '>' child, '+' adjacent sibling, '~' general
    // sibling; 0 for the first.
    char combinator = 0;
};

struct CssRule {
    std::vector<CssCompound> selector;  // left to right
    std::uint32_t specificity = 0;
    // The rule styles this pseudo-element of the elements its selector matches.
    PseudoElement pseudoElement = PseudoElement::None;
    bool declaresContent = false;  // among its declarations: `content`
    std::vector<CssDeclaration> declarations;
    // 1-based index into StyleSheet::media of the @media conditions the rule stands under; 0
    // when it always applies.
    std::uint16_t media = 0;
};

// An @font-face rule as the font loader needs it.
struct CssFontFace {
    std::string family;  // unquoted
    std::uint16_t weight = 400;
    bool italic = false;
    std::vector<std::string> sources;  // url() references in order, unresolved
};

struct StyleSheet {
    std::vector<CssRule> rules;
    std::vector<CssDeclaration> page;  // @page
    std::vector<CssFontFace> fontFaces;
    std::vector<std::string> imports;  // @import references in order, unresolved
    std::vector<std::string> media;    // @media query lists with conditions (width, orientation)
    // Rules by the key of their rightmost compound (its id, else a class, else its tag), so that
    // an element looks only at rules that can match it. Filled by ParseStyleSheet.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byId, byClass, byTag;
    std::vector<std::uint32_t> anyElement;
    void index();
};

StyleSheet ParseStyleSheet(std::string_view text);
std::vector<CssDeclaration> ParseDeclarations(std::string_view text);

// True when a media query list (the text after @media or @import's URL) applies to a reader's
// screen: empty, "all" or "screen", with any conditions ignored; "not"/"only" forms honoured
// roughly.
bool MediaApplies(std::string_view queries);

// True when a media query list applies to a screen of that size in CSS pixels: its types as
// MediaApplies has them, and the conditions width, height, aspect-ratio and orientation (with
// min-/max-, device- forms alike); conditions the engine does not know are taken as met.
bool MediaMatches(std::string_view queries, float width, float height);

// The built-in sheet every document starts from.
const StyleSheet& DefaultStyleSheet();

}  // namespace engine
