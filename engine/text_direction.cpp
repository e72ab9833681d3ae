/*
 * Decides which way text runs and where its lines start. A language tag is judged by its primary
 * subtag against a fixed list, and a document by the lang on its root or on a body child. A run of
 * text is judged by its first strong letter outside isolates. A block's alignment is read against
 * the direction already set on it. WritesRightToLeft is the only function that calls another here,
 * IsRightToLeftLanguage.
 */
#include "engine/text_direction.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace engine {

bool IsRightToLeftLanguage(std::string_view language) {
    // A tag that is all whitespace gives npos here; the min turns that into removing everything,
    // and the empty primary matches no entry.
    const std::size_t first = language.find_first_not_of(" \t\r\n");
    language.remove_prefix(std::min(first, language.size()));
    // The primary subtag ends at the first '-', '_' or whitespace and is lower-cased, so " AR-eg"
    // becomes "ar" and gives true.
    std::string primary(language.substr(0, language.find_first_of("-_ \t\r\n")));
    std::transform(primary.begin(), primary.end(), primary.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kRightToLeft[] = {"ar", "arc", "ckb", "dv", "fa", "he", "iw",
                                               "ps", "sd",  "syr", "ug", "ur", "yi"};
    return std::find(std::begin(kRightToLeft), std::end(kRightToLeft), primary) !=
           std::end(kRightToLeft);
}

std::optional<bool> WritesRightToLeft(const Dom& dom, std::uint32_t root) {
    // xml:lang and lang both reach the DOM as "lang".
    if (const std::string* language = dom.attribute(root, "lang")) {
        return IsRightToLeftLanguage(*language);
    }
    // The root's own lang wins over any body's. Text children are skipped, and a body without lang
    // lets the search go on to a later sibling.
    for (std::uint32_t child = dom.firstChild(root); child != kNoNode;
         child = dom.nextSibling(child)) {
        if (!dom.node(child).isText && dom.name(child) == "body") {
            if (const std::string* language = dom.attribute(child, "lang")) {
                return IsRightToLeftLanguage(*language);
            }
        }
    }
    return std::nullopt;
}

bool StartsRightToLeft(std::string_view text, std::uint32_t from) {
    const char* end = text.data() + text.size();
    int isolates = 0;  // the content of isolates does not count
    // A start past the end is clamped, so nothing is scanned and the result is false.
    for (const char* p = text.data() + std::min<std::size_t>(from, text.size()); p < end;
         p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // Invalid or truncated UTF-8 ends the scan as left-to-right.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            return false;
        }
        // U+2066 to U+2068 open an isolate and U+2069 closes one; a closer with none open is
        // ignored, so the count never goes negative.
        if (c >= 0x2066 && c <= 0x2068) {
            ++isolates;
        } else if (c == 0x2069 && isolates > 0) {
            --isolates;
        }
        if (isolates > 0) {
            continue;
        }
        if (c == 0x200F || c == 0x061C) {  // right-to-left and Arabic letter marks
            return true;
        }
        if (c == 0x200E) {  // left-to-right mark
            return false;
        }
        if (!g_unichar_isalpha(c)) {
            continue;  // digits, punctuation and spaces are weak or neutral
        }
        // Only the first letter outside isolates decides: a letter of any script not listed gives
        // false.
        switch (g_unichar_get_script(c)) {
            case G_UNICODE_SCRIPT_HEBREW:
            case G_UNICODE_SCRIPT_ARABIC:
            case G_UNICODE_SCRIPT_SYRIAC:
            case G_UNICODE_SCRIPT_THAANA:
            case G_UNICODE_SCRIPT_NKO:
            case G_UNICODE_SCRIPT_SAMARITAN:
            case G_UNICODE_SCRIPT_MANDAIC:
            case G_UNICODE_SCRIPT_ADLAM:
            case G_UNICODE_SCRIPT_HANIFI_ROHINGYA:
            case G_UNICODE_SCRIPT_YEZIDI:
                return true;
            default:
                return false;
        }
    }
    return false;
}

bool AlignsToStart(const Block& block) {
    switch (block.align) {
        case TextAlign::Start:
        // Justify counts as start-aligned, and Left and Right count only when they match the
        // block's direction.
        case TextAlign::Justify:
            return true;
        case TextAlign::Left:
            return !block.rtl;
        case TextAlign::Right:
            return block.rtl;
        case TextAlign::End:
        case TextAlign::Center:
            return false;
    }
    return false;
}

}  // namespace engine
