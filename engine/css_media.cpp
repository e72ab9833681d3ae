/*
 * Decides whether @media query lists apply. MediaApplies looks only at media types: it lower-cases
 * the list, splits it at commas, and accepts as soon as one query's type (after an optional "only"
 * or "not") is all, screen or handheld, with "not" flipping that test. MediaMatches splits the
 * list the same way and first filters each query through MediaApplies. It then tests every
 * parenthesised condition with ConditionHolds against the given width and height in CSS pixels,
 * and a query passes when all of them hold. Conditions the code cannot read or does not know count
 * as met, so unknown syntax widens what applies rather than narrowing it.
 */
#include "engine/ascii_case.h"
#include "engine/css.h"
#include "engine/css_text.h"

#include <cstdlib>

namespace engine {

bool MediaApplies(std::string_view queries) {
    std::string text = AsciiLower(Trim(queries));
    // An empty or all-whitespace list, as after a bare @media or @import URL, applies.
    if (text.empty()) {
        return true;
    }
    std::size_t start = 0;
    // j runs one past the end so that the last query, which has no trailing comma, is handled at j
    // == size; "print, screen" gives "print" at j=5 and "screen" at j=13.
    for (std::size_t j = 0; j <= text.size(); ++j) {
        if (j != text.size() && text[j] != ',') {
            continue;
        }
        std::string query = Trim(std::string_view(text).substr(start, j - start));
        start = j + 1;
        bool negated = false;
        std::size_t i = 0;
        // Skips spaces from i, then reads name characters; it returns "" when the next character
        // is not one, such as '(' or the end.
        auto word = [&] {
            while (i < query.size() && IsSpace(query[i])) {
                ++i;
            }
            std::size_t from = i;
            while (i < query.size() && (IsNameChar(query[i]))) {
                ++i;
            }
            return query.substr(from, i - from);
        };
        std::string type = word();
        if (type == "only") {
            type = word();
        } else if (type == "not") {
            negated = true;
            type = word();
        }
        // "(min-width: 600px)" reads no word because '(' is not a name character.
        if (type.empty() && !query.empty() && query[0] == '(') {
            type = "all";  // conditions alone: taken as met, a reader's screen is a screen
        }
        // "not print" gives matches false and negated true, so it applies; "not screen" gives both
        // true and falls through to the next query.
        bool matches = type == "all" || type == "screen" || type == "handheld";
        if (matches != negated) {
            return true;
        }
    }
    return false;
}

namespace {

// One "(feature: value)" condition against the screen.
bool ConditionHolds(std::string condition, float width, float height) {
    // Without a colon, as in "(color)", the whole text is the feature and the value is empty.
    std::size_t colon = condition.find(':');
    std::string feature = Trim(std::string_view(condition).substr(0, colon));
    std::string value =
        colon == std::string::npos ? "" : Trim(std::string_view(condition).substr(colon + 1));
    if (feature == "orientation") {
        // A square screen counts as portrait; any other orientation value is taken as met.
        return value == "portrait" ? height >= width : value == "landscape" ? width > height : true;
    }
    int bound = 0;  // -1 max, 1 min
    if (feature.rfind("min-", 0) == 0) {
        bound = 1;
        feature = feature.substr(4);
    } else if (feature.rfind("max-", 0) == 0) {
        bound = -1;
        feature = feature.substr(4);
    }
    // "device-" is stripped after "min-"/"max-", so "min-device-width" becomes "width" with bound
    // 1.
    if (feature.rfind("device-", 0) == 0) {
        feature = feature.substr(7);
    }
    double actual;
    double wanted;
    char* end = nullptr;
    if (feature == "aspect-ratio") {
        // A zero height counts as ratio 1.
        actual = height > 0 ? width / height : 1;
        double a = std::strtod(value.c_str(), &end);
        std::size_t slash = value.find('/');
        // "16/9" gives a=16 (strtod stops at '/'), b=9 and wanted about 1.78; without a slash "2"
        // means 2/1. An unreadable numerator or a non-positive denominator is taken as met.
        double b = slash == std::string::npos ? 1 : std::atof(value.c_str() + slash + 1);
        if (end == value.c_str() || b <= 0) {
            return true;
        }
        wanted = a / b;
    } else if (feature == "width" || feature == "height") {
        actual = feature == "width" ? width : height;
        wanted = std::strtod(value.c_str(), &end);
        if (end == value.c_str()) {
            return true;
        }
        // em and rem count as 16px, pt as 96/72 and in as 96; px and any other unit count as 1, so
        // "30em" wants 480.
        std::string unit = AsciiLower(Trim(end));
        wanted *= unit == "em" || unit == "rem" ? 16
                  : unit == "pt"                ? 96.0 / 72
                  : unit == "in"                ? 96
                                                : 1;
    } else {
        return true;  // resolution, color, monochrome ...: taken as met
    }
    // A feature without min-/max- needs exact equality.
    return bound > 0 ? actual >= wanted : bound < 0 ? actual <= wanted : actual == wanted;
}

}  // namespace

bool MediaMatches(std::string_view queries, float width, float height) {
    std::string text = AsciiLower(std::string(queries));
    std::size_t start = 0;
    for (std::size_t j = 0; j <= text.size(); ++j) {
        if (j != text.size() && text[j] != ',') {
            continue;
        }
        std::string query = text.substr(start, j - start);
        start = j + 1;
        // Queries whose type fails are skipped before their conditions are read.
        if (!MediaApplies(query)) {
            continue;
        }
        bool negated = Trim(query).rfind("not", 0) == 0;
        bool holds = true;
        // Each '(' is paired with the next ')'; an unclosed one ends the scan with the conditions
        // read so far. "screen and (min-width: 600px) and (orientation: landscape)" at 800x600
        // holds both.
        for (std::size_t open = query.find('('); open != std::string::npos;
             open = query.find('(', open + 1)) {
            std::size_t close = query.find(')', open);
            if (close == std::string::npos) {
                break;
            }
            holds =
                holds && ConditionHolds(query.substr(open + 1, close - open - 1), width, height);
        }
        // "not TYPE ..." passed MediaApplies only with another type: it holds whatever follows.
        if (holds || negated) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
