/*
 * Folds a language id into the few the program has texts for. It uses explicit regional cases,
 * then one range test, then an English default.
 */
#include "foundation/platform_utils_language.h"

LANGID MapToSupportedLanguage(LANGID language) {
    switch (language) {
        case 0x0407:
        case 0x0807:
        case 0x0C07:
        case 0x1007:
        case 0x1407:
            return 0x0407;  // German
        case 0x040C:
        case 0x080C:
        case 0x0C0C:
        case 0x100C:
        case 0x140C:
        case 0x180C:
            return 0x040C;  // French
        case 0x0410:
        case 0x0810:
            return 0x0410;  // Italian
        case 0x0404:
        case 0x0804:
        case 0x0C04:
        case 0x1004:
        case 0x1404:
            return 0x0804;  // Chinese
        default:
            break;
    }
    // The twenty Spanish variants: 0x040A to 0x500A in steps of 0x0400.
    if (language >= 0x040A && language <= 0x500A && (language & 0x03FF) == 0x000A) {
        // Example: 0x2C0A has low bits 0x00A and lies in the range, so it maps to 0x0C0A; 0x000A
        // alone is below 0x040A and falls to English.
        return 0x0C0A;
    }
    return 0x0409;  // English
}
