#pragma once

// The CSS properties the engine knows, in one table: each property's name, whether it is
// inherited, and how its value is read and applied to a computed style. The parser's warnings
// (IsKnownProperty) and the cascade (ApplyProperty) both read it, so a property is added in
// one place: a row of the table in style_properties.cpp.

#include <string>
#include <string_view>

#include "engine/css.h"
#include "engine/style.h"

namespace engine {

// What a declaration's value is read against.
struct PropertyScale {
    float rootFontSize;    // 1em at the root, in surface pixels
    float dpi;             // the screen's resolution
    float containerWidth;  // what percentages of widths, margins and padding refer to
    // Absolute font sizes and line heights the book sets follow the reader's font size (16 CSS
    // pixels are the reader's em).
    bool fromBook;
};

// A declaration as an apply function sees it.
struct PropertyValue {
    const std::string& property;
    const std::string& written;  // the value as the sheet has it
    const std::string& value;    // lowercased
    const ComputedStyle& parent;
    const PropertyScale& scale;
    float em;         // the element's font size before this declaration
    float bookScale;  // what the book's absolute lengths are multiplied by
};

using ApplyFunction = void (*)(const PropertyValue& value, ComputedStyle& style);

struct CssProperty {
    const char* name;
    bool inherited;
    ApplyFunction apply;  // null: known, and knowingly without effect on layout
};

// The property of that name, or null.
const CssProperty* FindProperty(std::string_view name);

// True for the properties the engine knows (applied or knowingly ignored), vendor extensions
// among them; other properties are reported as warnings.
bool IsKnownProperty(const std::string& property);

// Applies a declaration to `style`, whose parent's style is `parent`; a property the table does
// not apply leaves it as it is.
void ApplyProperty(const CssDeclaration& declaration, ComputedStyle& style,
                   const ComputedStyle& parent, const PropertyScale& scale);

}  // namespace engine
