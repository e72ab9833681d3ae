/*
 * Checks conversion between UTF-8, wide strings and UTF-16, the ValidUtf8 cleanup, hex digit
 * values and Utf8SequenceLength. Valid text in any script must survive a round trip unchanged.
 * Malformed input is not rejected: each bad sequence becomes one U+FFFD replacement character, and
 * the good text around it is kept.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, RoundTripsEveryScript) {
    const struct {
        const char* utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"Caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me", L"Caf\u00E9 \u00E0 la cr\u00E8me"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE7\x89\xA9\xE8\xAA\x9E",
         L"\u6771\u4EAC\u306E\u7269\u8A9E"},
        {"\xF0\x9F\x93\x96", L"\U0001F4D6"},
    };
    // Each case is checked in both directions, so a conversion that only worked one way would
    // fail.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(platform::WideToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                // impossible byte
        {"\xC3", L"\uFFFD"},          // cut short at the end
        {"\xC0\xAF", L"\uFFFD"},      // overlong form of '/'
        {"\xED\xA0\x80", L"\uFFFD"},  // encoded surrogate
        {"\xE6\x9D"
         "x",
         L"\uFFFDx"},  // cut short before a plain byte
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // A bad sequence becomes one U+FFFD and a plain byte after it survives; the last case is
        // built with explicit lengths so the embedded NUL is kept.
        EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide);
    }
    // A lone high surrogate has no UTF-8 form, so it becomes EF BF BD, the UTF-8 encoding of
    // U+FFFD.
    EXPECT_EQ(platform::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, Utf16CountsSurrogatePairs) {
    const std::wstring book = L"a\U0001F4D6b";
    const std::u16string units = platform::WideToUtf16(book);
    // U+1F4D6 lies above U+FFFF and needs a surrogate pair, so 'a', two units and 'b' make four.
    EXPECT_EQ(units.size(), 4u);
    EXPECT_EQ(platform::Utf16ToWide(units), book);
}

TEST(Text, ValidUtf8ReplacesEachBadSequenceAndKeepsGoodText) {
    // This is the UTF-8 encoding of U+FFFD, so a replacement character already in the input passes
    // through unchanged, as the last case shows.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x90\x8B", "caf\xC3\xA9 \xF0\x9F\x90\x8B"},
        {"&\x92s", "&" + r + "s"},
        {"a\x80z", "a" + r + "z"},
        {"\xC3 z", r + " z"},
        {"\xE2\x80 z", r + " z"},
        {"end\xE2\x80", "end" + r},
        {"\xFF\xFF", r + r},
        {"\xC0\xAF", r},          // overlong "/"
        {"\xED\xA0\x80", r},      // a surrogate
        {"\xF4\x90\x80\x80", r},  // beyond U+10FFFF
        {r, r},
    };
    for (const auto& c : cases) {
        // A lead byte cut short by a space gives one replacement followed by " z"; two impossible
        // bytes give two replacements.
        EXPECT_EQ(platform::ValidUtf8(c.in), c.out) << c.in;
    }
    std::string out = "kept ";
    // AppendValidUtf8 adds to what the string already holds instead of overwriting it.
    platform::AppendValidUtf8(out, "\x80");
    EXPECT_EQ(out, "kept " + r);
}

TEST(Text, HexDigitValues) {
    const struct {
        char32_t c;
        int value;
    } cases[] = {{U'0', 0},  {U'9', 9},  {U'a', 10},      {U'f', 15},      {U'A', 10}, {U'F', 15},
                 {U'g', -1}, {U'G', -1}, {U'/', -1},      {U':', -1},      {U'`', -1}, {U'@', -1},
                 {U' ', -1}, {0, -1},    {U'\xFF10', -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases) {
        // Only ASCII 0-9, a-f and A-F have values; the characters just outside each range ('/',
        // ':', '@', '`', 'g', 'G'), a code point outside ASCII and the all-ones value all give -1.
        EXPECT_EQ(platform::HexDigitValue(c.c), c.value) << static_cast<unsigned>(c.c);
    }
}

TEST(Text, Utf8SequenceLengthWalksEveryTextForward) {
    // The lead byte alone gives the length: 1 for ASCII, then 2, 3 or 4 for the three kinds of
    // multi-byte lead.
    EXPECT_EQ(platform::Utf8SequenceLength('a'), 1u);
    EXPECT_EQ(platform::Utf8SequenceLength(0xC3), 2u);
    EXPECT_EQ(platform::Utf8SequenceLength(0xE2), 3u);
    EXPECT_EQ(platform::Utf8SequenceLength(0xF0), 4u);
    // A stray continuation byte is one step, not a sequence that swallows what follows.
    EXPECT_EQ(platform::Utf8SequenceLength(0x80), 1u);
    // Both ends of the continuation range, 0x80 and 0xBF, give 1, so a scan always moves forward.
    EXPECT_EQ(platform::Utf8SequenceLength(0xBF), 1u);
}

}  // namespace
