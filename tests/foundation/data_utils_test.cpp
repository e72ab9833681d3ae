/*
 * Tests helpers from foundation/data_utils: reading the process clock, parsing US dates, flag and
 * number text, the small JSON readers and writer, tokenizing, the names of lending states, media
 * profiles and sync operations, the file writer, and narrow-to-wide text conversion. Most tests
 * run a table of cases through one function and report the input of any failing case. The clock
 * test installs a manual clock for its own scope. The file tests work inside a TempFolder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/data_utils.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/support/temp_folder.h"

namespace {

using Items = std::vector<std::string>;

TEST(NowUnixSecondsTest, ReadsTheProcessClockPastTheYear2038) {
    // 2040-01-01 00:00:00.999 UTC: beyond the 32-bit range of seconds.
    platform::ManualClock clock(2'208'988'800'999);
    platform::ScopedClock scoped(clock);
    std::int64_t out = 0;
    // NowUnixSeconds returns the seconds and also stores them through the pointer when one is
    // given.
    EXPECT_EQ(NowUnixSeconds(&out), 2'208'988'800);
    EXPECT_EQ(out, 2'208'988'800);
    // Advancing by one millisecond goes from .999 to the next whole second.
    clock.Advance(1);
    EXPECT_EQ(NowUnixSeconds(), 2'208'988'801);
}

TEST(ParseUsDateTest, ReadsMonthDayYearAsMidnightUtc) {
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Results are seconds since 1970 at midnight UTC, and 0 means rejected, so 1/1/1970 and an
    // error look the same. 1/2/1970 gives 86400, one day later. Leap years follow the Gregorian
    // rule, so 2/29/2000 passes and 2/29/1900 fails. A time after the date is ignored.
    const Case cases[] = {
        {"1/2/1970", 86400},
        {"1/1/1970", 0},
        {"12/31/2009", 1262217600},
        {"2/29/2000", 951782400},
        {"1/1/2100", 4102444800},  // past 2038
        {"01/02/1970", 86400},
        {"1/ 2/1970", 86400},  // a number may begin with blanks
        {"1/2/19701", 86400},  // the year takes at most four characters
        {"12/31/2009 10:30 AM", 1262217600},
        {"1/1/1601", -11644473600},  // the first day a system time can hold
        // Not three numbers.
        {"2009-12-31", 0},
        {"", 0},
        {"1/2", 0},
        {"1 /2/1970", 0},
        {"a/b/c", 0},
        // Three numbers that are no date.
        {"13/1/2000", 0},
        {"0/1/2000", 0},
        {"1/32/2000", 0},
        {"2/29/1900", 0},
        {"2/30/2000", 0},
        {"4/31/2000", 0},
        {"1/1/1600", 0},
        {"-1/1/2000", 0},
        {"99999999999999999999/1/2000", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseUsDate(c.text), c.expected) << c.text;
    }
}

TEST(FlagsTest, ParseBoolAndBoolToString) {
    struct Case {
        const char* text;
        bool expected;
    };
    // True texts are 1 and the forms of true, y and yes shown here. Surrounding blanks, other
    // digits, on, and longer words all give false.
    const Case cases[] = {
        {"1", true},      {"true", true},  {"TRUE", true}, {"tRuE", true}, {"y", true},
        {"Y", true},      {"yes", true},   {"YES", true},  {"0", false},   {"", false},
        {"false", false}, {"no", false},   {"on", false},  {"1 ", false},  {" 1", false},
        {"2", false},     {"yess", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBool(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(BoolToString(true), "1");
    EXPECT_EQ(BoolToString(false), "0");
    // The texts BoolToString writes read back through ParseBool as the same value.
    EXPECT_TRUE(ParseBool(BoolToString(true)));
    EXPECT_FALSE(ParseBool(BoolToString(false)));
}

TEST(FlagsTest, EqualsNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(EqualsNoCase("Replace", "rEPLACE"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualsNoCase("[", "{"));  // '[' and '{' differ by the case bit, yet are no letters
    EXPECT_FALSE(EqualsNoCase("\xc3\xa9", "\xc3\x89"));  // é and É: not ASCII
}

TEST(NumbersTest, DecimalTextRoundTripsEvery64BitValue) {
    // Each extreme value goes to text and back unchanged. This includes the minimum, whose
    // magnitude has no positive int64 counterpart.
    const std::int64_t values[] = {0,
                                   -1,
                                   2'147'483'648,  // just above 2^31 - 1
                                   4'102'444'800,  // a time in 2100
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t value : values) {
        EXPECT_EQ(StringToInt64(Int64ToString(value)), value) << value;
    }
    EXPECT_EQ(Int64ToString(-42), "-42");
    EXPECT_EQ(Int64ToString(1234567), "1234567");
}

TEST(NumbersTest, StringToInt64AndStringToInt) {
    struct Case {
        const char* text;
        std::int64_t as64;
        int as32;
    };
    constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
    constexpr int kMax32 = std::numeric_limits<int>::max();
    constexpr int kMin32 = std::numeric_limits<int>::min();
    // Parsing skips leading blanks, takes an optional sign and stops at the first non-digit. A
    // sign followed by a blank gives 0. Out-of-range values saturate: StringToInt64 clamps to the
    // 64-bit limits and StringToInt to the 32-bit ones, never wrapping.
    const Case cases[] = {
        {"42", 42, 42},
        {"  \t-17", -17, -17},
        {"+8", 8, 8},
        {"12abc", 12, 12},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, kMax32},
        {"2147483648", 2147483648, kMax32},  // an id above 2^31 saturates in 32 bits
        {"4102444800", 4102444800, kMax32},
        {"-2147483649", -2147483649, kMin32},
        {"99999999999999999999", kMax64, kMax32},
        {"-99999999999999999999", kMin64, kMin32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToInt64(c.text), c.as64) << c.text;
        EXPECT_EQ(StringToInt(c.text), c.as32) << c.text;
    }
}

TEST(JsonTextTest, ReadsValuesOfAFlatObject) {
    const std::string image = R"({"url":"a","alt":"b","width":120,"height":160})";
    const std::string comma = R"({"url":"a,b","alt":"c"})";
    const std::string empty = R"({"url":"","alt":"","width":0,"height":0})";
    struct Case {
        std::string json;
        const char* key;
        const char* text;
        int number;
    };
    // When a quote directly follows the colon after "key", JsonStringValue returns the unescaped
    // text inside the quotes. Otherwise it returns the raw text up to the next comma or closing
    // brace. JsonIntValue parses that text with a base prefix, so 0x1F gives 31 and 010 gives
    // octal 8, and larger values saturate at the int maximum.
    const Case cases[] = {
        {image, "url", "a", 0},
        {image, "alt", "b", 0},
        {image, "width", "120", 120},
        {image, "height", "160", 160},
        {image, "depth", "", 0},
        {image, "URL", "", 0},  // keys compare exactly
        {comma, "url", "a,b", 0},
        {comma, "alt", "c", 0},
        {empty, "url", "", 0},  // an empty quoted value is the empty text
        {empty, "alt", "", 0},
        {empty, "width", "0", 0},
        {R"({"url": "a"})", "url", R"( "a")", 0},  // a blank makes the value unquoted
        {R"({"n":0x1F})", "n", "0x1F", 31},
        {R"({"n":010})", "n", "010", 8},
        {R"({"n":-7,"m":"9"})", "m", "9", 9},
        {R"({"n":99999999999})", "n", "99999999999", std::numeric_limits<int>::max()},
        {"", "url", "", 0},
        {"{}", "url", "", 0},
        {R"({"url":"unterminated)", "url", "", 0},
        // Escaped quotes and backslashes; a quote, comma or brace inside stays in the value.
        {R"({"url":"a\"b","alt":"c"})", "url", R"(a"b)", 0},
        {R"({"url":"a\",\"b","alt":"c"})", "url", R"(a","b)", 0},
        {R"({"url":"a\",\"b","alt":"c"})", "alt", "c", 0},
        {R"({"url":"x\"}","alt":"y"})", "url", R"(x"})", 0},
        {R"({"url":"C:\\","alt":"\\\""})", "url", R"(C:\)", 0},
        {R"({"url":"C:\\","alt":"\\\""})", "alt", R"(\")", 0},
        {R"({"url":"\"","alt":"c"})", "url", R"(")", 0},
        // A backslash before any other character is the character itself.
        {R"({"url":"a\nb\u0041"})", "url", R"(a\nb\u0041)", 0},
        // An unquoted value is taken as it stands.
        {R"({"url": "a\"b"})", "url", R"( "a\"b")", 0},
    };
    // Both readers run on every case, so a text value reads as number 0, and a missing key gives
    // empty text and 0.
    for (const Case& c : cases) {
        EXPECT_EQ(JsonStringValue(c.json, c.key), c.text) << c.json << " " << c.key;
        EXPECT_EQ(JsonIntValue(c.json, c.key), c.number) << c.json << " " << c.key;
    }
}

TEST(JsonTextTest, SplitsAnArrayOfQuotedTexts) {
    struct Case {
        const char* json;
        Items expected;
    };
    // Items are the unescaped texts of the quoted elements, and empty ones are dropped. After ", "
    // the element does not start with a quote, so the quote is kept along with the blank.
    const Case cases[] = {
        {R"(["One","Two"])", {"One", "Two"}},
        {R"(["Only"])", {"Only"}},
        {"[]", {}},
        {"", {}},
        {R"(["a,b","c"])", {"a,b", "c"}},
        {R"(["One", "Two"])",
         {"One", " \"Two"}},  // a blank after the comma stays, and so does the quote
        {R"(["One","","Three"])", {"One", "Three"}},
        {R"([""])", {}},
        {R"(["","Two"])", {"Two"}},
        // Escaped quotes and backslashes, and a title that begins with a comma.
        {R"(["Say \"hi\"","C:\\"])", {R"(Say "hi")", R"(C:\)"}},
        {R"(["\",\"","x"])", {R"(",")", "x"}},
        {R"(["One",",Two"])", {"One", ",Two"}},
        {R"([",One"])", {",One"}},
        {R"(["a\b"])", {R"(a\b)"}},
    };
    for (const Case& c : cases) {
        Items items;
        SplitJsonArray(c.json, items);
        EXPECT_EQ(items, c.expected) << c.json;
    }
    // SplitJsonArray appends to the vector instead of replacing its contents.
    Items items = {"kept"};
    SplitJsonArray(R"(["added"])", items);
    EXPECT_EQ(items, (Items{"kept", "added"}));
}

TEST(JsonTextTest, WrittenTextsReadBackWhole) {
    struct Case {
        const char* text;
        const char* written;
    };
    // AppendJsonString wraps the text in quotes and escapes only quotes and backslashes. Commas,
    // braces and brackets are left as they are.
    const Case cases[] = {
        {"The Collected Works", R"("The Collected Works")"},  // ordinary texts as they are
        {"", R"("")"},
        {"a,b}]", R"("a,b}]")"},
        {R"(Say "hi")", R"("Say \"hi\"")"},
        {R"(C:\dir\)", R"("C:\\dir\\")"},
        {R"(",")", R"("\",\"")"},
        {R"("}")", R"("\"}\"")"},
        {R"(\")", R"("\\\"")"},
        {",lead", R"(",lead")"},
    };
    for (const Case& c : cases) {
        std::string written;
        AppendJsonString(written, c.text);
        EXPECT_EQ(written, c.written);
        // Writing the same text as two neighbouring values checks that reading url stops at its
        // own closing quote and does not run on into alt.
        const std::string object = "{\"url\":" + written + ",\"alt\":" + written + "}";
        EXPECT_EQ(JsonStringValue(object, "url"), c.text) << object;
        EXPECT_EQ(JsonStringValue(object, "alt"), c.text) << object;
        if (*c.text) {  // an empty title is skipped
            Items items;
            // Two copies in an array must each come back whole, even texts that begin with a comma
            // or contain escaped quotes.
            SplitJsonArray("[" + written + "," + written + "]", items);
            EXPECT_EQ(items, (Items{c.text, c.text})) << written;
        }
    }
}

TEST(TokenizeTest, GivesEveryRunBetweenDelimiters) {
    struct Case {
        const char* text;
        const char* delimiters;
        Items expected;
    };
    // Adjacent, leading and trailing delimiters produce no empty tokens. An empty delimiter set
    // leaves the whole text as one token.
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"a;b", "", {"a;b"}},
    };
    for (const Case& c : cases) {
        Items items;
        Tokenize(c.text, items, c.delimiters);
        EXPECT_EQ(items, c.expected) << c.text;
    }
}

TEST(EnumerationTextTest, LendingStatesProfilesAndOperations) {
    struct LendingCase {
        const char* text;
        LendingState state;
    };
    // Names match exactly. Nullified maps to LENDING_NONE, while a lower-case, unknown or empty
    // name falls to LENDING_EXPIRED.
    const LendingCase lending[] = {
        {"None", LENDING_NONE},
        {"Nullified", LENDING_NONE},
        {"PendingLend", LENDING_PENDING_LEND},
        {"PendingBorrow", LENDING_PENDING_BORROW},
        {"LenderHold", LENDING_LENDER_HOLD},
        {"Lent", LENDING_LENT},
        {"Viewed", LENDING_VIEWED},
        {"Borrowed", LENDING_BORROWED},
        {"Returned", LENDING_RETURNED},
        {"Expired", LENDING_EXPIRED},
        {"lent", LENDING_EXPIRED},
        {"", LENDING_EXPIRED},
    };
    for (const LendingCase& c : lending) {
        EXPECT_EQ(ParseLendingState(c.text), c.state) << c.text;
    }
    // Index 5 and index -1 both give pdb, the same name as index 0.
    const char* profiles[] = {"pdb", "Hrc", "Lrc", "Gs", "epub", "pdb"};
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(MediaProfileName(i), profiles[i]) << i;
    }
    EXPECT_EQ(MediaProfileName(-1), "pdb");
    EXPECT_EQ(SyncOperationName(OPERATION_ADD), "Add");
    EXPECT_EQ(SyncOperationName(OPERATION_DELETE), "Delete");
    EXPECT_EQ(SyncOperationName(OPERATION_REPLACE), "Replace");
    // Numbers other than the three operations give the empty text.
    EXPECT_EQ(SyncOperationName(1), "");
    EXPECT_EQ(SyncOperationName(5), "");
}

TEST(FileWriterTest, WritesTruncatesAndRefusesWithoutAFile) {
    tqtest::TempFolder folder;
    // A UTF-8 name with accents and CJK reaches the file system as it is.
    const std::string path = folder.file("livre-\xc3\xa9t\xc3\xa9-\xe6\x9b\xb8.epub");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old contents that are longer"));

    FileWriter writer;
    // Before open, both write and close fail. After the first close, they fail again.
    EXPECT_FALSE(writer.write("x", 1));
    EXPECT_FALSE(writer.close());
    // Opening empties the existing file, so the longer old contents leave no tail after the 8 new
    // bytes.
    ASSERT_TRUE(writer.open(path));
    EXPECT_TRUE(writer.write("new ", 4));
    EXPECT_TRUE(writer.write("body", 4));
    EXPECT_TRUE(writer.close());
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(writer.write("x", 1));

    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "new body");
}

TEST(FileWriterTest, RefusesPathsItCannotCreate) {
    tqtest::TempFolder folder;
    FileWriter writer;
    // Opening fails when the parent folder does not exist, and for an empty path.
    EXPECT_FALSE(writer.open(folder.file("missing-folder/book.epub")));
    EXPECT_FALSE(writer.open(""));

    // A path is as long as the system allows: far beyond the phone's 511 units, in nested
    // folders (each name well under the file system's limit), ending in a CJK name.
    std::string dir = folder.path();
    // Each step adds a separator and a 200-character name, until the path reaches at least 1000
    // characters.
    while (dir.size() < 1000) {
        dir += "/" + std::string(200, 'd');
    }
    ASSERT_TRUE(platform::CreateFolder(dir));
    const std::string longest = dir + "/\xe6\x9b\xb8.epub";
    // Opening creates the file at the end of the nested path.
    EXPECT_TRUE(writer.open(longest));
    EXPECT_TRUE(writer.close());
    EXPECT_TRUE(platform::FileExists(longest));
}

TEST(AnsiWideTest, TitlesWithAccentsAndCjkConvertBothWaysWithoutLoss) {
    struct Case {
        const char* narrow;
        const wchar_t* wide;
    };
    const Case cases[] = {
        {"Les Mis\xc3\xa9rables \xe2\x80\x94 \xc3\x89"
         "dition compl\xc3\xa8te",
         L"Les Mis\u00e9rables \u2014 \u00c9dition compl\u00e8te"},
        {"\xe5\xad\xa6\xe5\x95\x8f\xe3\x81\xae\xe3\x81\x99\xe3\x81\x99\xe3\x82\x81",
         L"\u5b66\u554f\u306e\u3059\u3059\u3081"},
        {"\xf0\x9f\x93\x9a Books", L"\U0001F4DA Books"},
        {"", L""},
    };
    for (const Case& c : cases) {
        // AnsiToWide turns these UTF-8 bytes into wide text, and WideToAnsi turns wide text back.
        // Each case must survive both directions unchanged, including a character outside the
        // basic plane.
        const AnsiToWide wide(c.narrow);
        EXPECT_EQ(std::wstring(wide.c_str()), std::wstring(c.wide)) << c.narrow;
        const WideToAnsi narrow(c.wide);
        EXPECT_STREQ(narrow.c_str(), c.narrow);
        // The converted wide text is passed on through its pointer conversion, and back is
        // compared directly as a C string.
        const WideToAnsi back(static_cast<const wchar_t*>(wide));
        EXPECT_STREQ(back, c.narrow);
    }
    // A null pointer on either side converts to empty text.
    const AnsiToWide fromNull(static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromNull.c_str(), L"");
    const WideToAnsi fromNullWide(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(fromNullWide.c_str(), "");
}

}  // namespace
