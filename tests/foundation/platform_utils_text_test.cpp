/*
 * Tests three text helpers: ReplaceAll rewrites a string in place, AnsiToWideEscaped widens UTF-8
 * and doubles ampersands, and StripHtml drops tags and entity-shaped sequences. The cases are kept
 * in tables, and each failure is labelled with its input.
 */
#include "foundation/platform_utils_text.h"

#include <gtest/gtest.h>

namespace {

// The search resumes after each inserted replacement, so replacing "&" with "&&" doubles each
// ampersand instead of looping forever. An empty find string leaves the text unchanged.
TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutSearchingReplacements) {
    struct Case {
        std::wstring text, find, replacement, expected;
    };
    const Case cases[] = {
        {L"&&", L"&", L"&&", L"&&&&"},
        {L"a-b-c", L"-", L"", L"abc"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"abab", L"ab", L"b", L"bb"},
        {L"text", L"", L"x", L"text"},
        {L"", L"a", L"b", L""},
        {L"<amp>x<amp>", L"<amp>", L"&", L"&x&"},
    };
    for (const auto& item : cases) {
        std::wstring text = item.text;
        ReplaceAll(text, item.find, item.replacement);
        EXPECT_EQ(text, item.expected) << item.text;
    }
}

// The input is read as UTF-8, so accented and CJK characters survive, and a null pointer gives an
// empty string.
TEST(AnsiToWideEscapedTest, DoublesEveryAmpersandOfUtf8Text) {
    EXPECT_EQ(AnsiToWideEscaped("A&B&"), L"A&&B&&");
    EXPECT_EQ(AnsiToWideEscaped("&"), L"&&");
    EXPECT_EQ(AnsiToWideEscaped("Crème & Brûlée"), L"Crème && Brûlée");
    EXPECT_EQ(AnsiToWideEscaped("三体 & 流浪地球"), L"三体 && 流浪地球");
    EXPECT_EQ(AnsiToWideEscaped(static_cast<const char*>(nullptr)), L"");
}

// Tags are dropped up to their '>', and an unclosed '<' drops the rest of the text. &amp; becomes
// '&', any other '&' followed by a letter-led name or '#' number and ';' becomes one space, and
// the result is not scanned again. Malformed shapes such as "&1a;" stay as they are.
TEST(StripHtmlTest, LeavesThePlainText) {
    struct Case {
        std::wstring html, expected;
    };
    const Case cases[] = {
        {L"<p>Tom &amp; Jerry&quot;s</p>", L"Tom & Jerry s"},
        {L"&lt;&gt;", L"  "},
        {L"a < b", L"a "},
        {L"<b>bold</b> and <i>italic</i>", L"bold and italic"},
        {L"It&#8217;s &#x2019;here&#X41;", L"It s  here "},
        {L"&amp;quot;", L"&quot;"},
        // A bare ampersand is text, and so is everything after it.
        {L"Tom & Jerry; a story", L"Tom & Jerry; a story"},
        {L"R&D; Q&A", L"R  Q&A"},  // "&D;" has the shape of an entity
        {L"A & B &c;", L"A & B  "},
        {L"fish && chips;", L"fish && chips;"},
        {L"&#; &#x; &; &1a; & amp;", L"&#; &#x; &; &1a; & amp;"},
        {L"trailing &", L"trailing &"},
        {L"", L""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(StripHtml(item.html), item.expected) << item.html;
    }
}

}  // namespace
