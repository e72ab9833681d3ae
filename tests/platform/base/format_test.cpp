/*
 * Checks printf-style formatting into wide and narrow strings. In FormatWide, %s takes a wide
 * string and %S a narrow UTF-8 one; FormatNarrow swaps the two, converting between encodings as
 * needed. Numbers, widths, precision, * widths and %% are expected to behave as in printf.
 */
#include "platform/base/format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::FormatNarrow;
using platform::FormatWide;

TEST(FormatWide, LowerSIsWideAndUpperSIsNarrow) {
    EXPECT_EQ(FormatWide(L"%s/%S.epub", L"/home/Books", "9781234567897"),
              L"/home/Books/9781234567897.epub");
    // The narrow argument is decoded as UTF-8, so its two bytes become the single character
    // U+00E9.
    EXPECT_EQ(FormatWide(L"downloading %S", "Caf\xC3\xA9"), L"downloading Caf\u00E9");
    // A null wide pointer prints as "(null)" instead of being dereferenced.
    EXPECT_EQ(FormatWide(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
}

TEST(FormatWide, NumbersFollowPrintf) {
    EXPECT_EQ(FormatWide(L"page %d of %d", 3, 445), L"page 3 of 445");
    EXPECT_EQ(FormatWide(L"TQQuillet.%.4X.mui", 0x409), L"TQQuillet.0409.mui");
    EXPECT_EQ(FormatWide(L"%X", 0xBEEFu), L"BEEF");
    // Both the %I64d and %lld forms read a 64-bit argument; 1 << 40 is 1099511627776.
    EXPECT_EQ(FormatWide(L"%I64d|%lld", std::int64_t{1} << 40, -5LL), L"1099511627776|-5");
    EXPECT_EQ(FormatWide(L"%5d|%-3d|%03d", 42, 7, 9), L"   42|7  |009");
    EXPECT_EQ(FormatWide(L"100%%"), L"100%");
    EXPECT_EQ(FormatWide(L"%c%c", L'\u00E9', L'x'), L"\u00E9x");
}

TEST(FormatWide, TextWidthAndPrecision) {
    EXPECT_EQ(FormatWide(L"[%5s][%-4s][%.2s]", L"ab", L"c", L"wxyz"), L"[   ab][c   ][wx]");
    // The * takes the width 3 from the argument list, before the string it applies to.
    EXPECT_EQ(FormatWide(L"[%*s]", 3, L"a"), L"[  a]");
}

TEST(FormatNarrow, LowerSIsNarrowAndUpperSIsWide) {
    EXPECT_EQ(FormatNarrow("%i-%i %i:%i:%i %i  ", 10, 12, 21, 5, 3, 42), "10-12 21:5:3 42  ");
    // The wide %S argument comes out as its UTF-8 bytes.
    EXPECT_EQ(FormatNarrow("%s|%S", "na\xC3\xAFve", L"\u6771"), "na\xC3\xAFve|\xE6\x9D\xB1");
}

}  // namespace
