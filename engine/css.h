#pragma once

// A small CSS reader: rules with type, class and id selectors joined by descendant or child
// combinators, declarations with !important, and @page declarations. Rules with selectors it
// does not understand are dropped whole, as a browser drops what it cannot parse.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct CssDeclaration {
    std::string property;  // lower case
    std::string value;
    bool important = false;
};

struct CssCompound {
    std::string tag;  // "" for any
    std::string id;
    std::vector<std::string> classes;
    char combinator = 0;  // to the compound on its left: ' ' descendant, '>' child; 0 first
};

struct CssRule {
    std::vector<CssCompound> selector;  // left to right
    std::uint32_t specificity = 0;
    std::vector<CssDeclaration> declarations;
};

struct StyleSheet {
    std::vector<CssRule> rules;
    std::vector<CssDeclaration> page;  // @page
};

StyleSheet ParseStyleSheet(std::string_view text);
std::vector<CssDeclaration> ParseDeclarations(std::string_view text);

// The built-in sheet every document starts from.
const StyleSheet& DefaultStyleSheet();

}  // namespace engine
