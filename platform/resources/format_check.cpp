/*
 * Checks that a printf-style wide format string uses exactly the argument kinds in `kinds`, in
 * order: 's' and 'S' for strings, 'd' for any integer or character conversion, 'f' for floating
 * point. Each '%' is stepped past flags, width, precision and h/l length letters to its conversion
 * letter. "%%" is a literal and takes no argument.
 */
#include <cwctype>

#include "platform/resources/resources.h"

namespace platform {

bool FormatMatches(std::wstring_view text, std::string_view kinds) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            continue;
        }
        ++i;
        // "%%" consumes both characters and uses no kind.
        if (i < text.size() && text[i] == L'%') {
            continue;
        }
        while (i < text.size() && (text[i] == L'-' || text[i] == L'+' || text[i] == L' ' ||
                                   text[i] == L'#' || text[i] == L'0')) {
            ++i;
        }
        while (i < text.size() && iswdigit(text[i])) {
            ++i;
        }
        if (i < text.size() && text[i] == L'.') {
            ++i;
            while (i < text.size() && iswdigit(text[i])) {
                ++i;
            }
        }
        while (i < text.size() && (text[i] == L'h' || text[i] == L'l')) {
            ++i;
        }
        if (i >= text.size()) {
            return false;  // a dangling '%'
        }
        char kind = 0;
        switch (text[i]) {
            case L's':
                kind = 's';
                break;
            case L'S':
                kind = 'S';
                break;
            case L'd':
            case L'i':
            case L'u':
            case L'x':
            case L'X':
            case L'o':
            case L'c':
                kind = 'd';
                break;
            case L'f':
            case L'e':
            case L'g':
            case L'E':
            case L'G':
            case L'a':
                kind = 'f';
                break;
            default:
                return false;  // '*', 'n', 'p' and anything unknown
        }
        // An extra conversion or a kind out of order fails at once: "%d of %s" against "sd" fails
        // at the first '%'.
        if (next >= kinds.size() || kinds[next] != kind) {
            return false;
        }
        ++next;
    }
    // Too few conversions also fail, so "%d" against "dd" is false.
    return next == kinds.size();
}

}  // namespace platform
