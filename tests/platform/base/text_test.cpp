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
        EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide);
    }
    EXPECT_EQ(platform::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, Utf16CountsSurrogatePairs) {
    const std::wstring book = L"a\U0001F4D6b";
    const std::u16string units = platform::WideToUtf16(book);
    EXPECT_EQ(units.size(), 4u);
    EXPECT_EQ(platform::Utf16ToWide(units), book);
}

}  // namespace
