/*
 * Parses and formats the text forms the header declares: saturating decimal numbers, booleans,
 * "month/day/year" dates as Unix seconds, lending states, and the names of profiles and
 * operations, plus holders that convert between UTF-8 and wide text. ReadSignedDecimal is the one
 * number reader, used by StringToInt64 and so by StringToInt, and by ParseUsDate. A date is
 * checked with DaysInMonth before DaysFromCivil turns it into days since 1970.
 */
#include "foundation/conversions.h"

#include <limits>

#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads an optional sign and decimal digits at `pos`, at most `width` characters of them
// (0 for no limit), saturating at the int64 range. False when no digit came.
bool ReadSignedDecimal(std::string_view text, size_t& pos, size_t width, std::int64_t& value) {
    // The width counts from `pos` and includes a sign, so with width 4 the text "-1234" yields
    // -123 and stops before the 4.
    const size_t end = width == 0 ? text.size() : std::min(text.size(), pos + width);
    size_t i = pos;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // This marks where digits must begin; a lone "+" or "-" fails and leaves `pos` untouched.
    const size_t firstDigit = i;
    // Accumulate towards the sign so that the int64 minimum stays representable.
    std::int64_t result = 0;
    bool saturated = false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < end && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // After saturation the remaining digits are still consumed, so `pos` ends after the whole
        // number.
        if (saturated) {
            continue;
        }
        if (negative) {
            // The check comes before multiplying. After -922337203685477580 a digit 8 lands
            // exactly on kMin, while a 9 is below (kMin + 9) / 10 and saturates.
            if (result < (kMin + digit) / 10) {
                result = kMin;
                saturated = true;
            } else {
                result = result * 10 - digit;
            }
        } else {
            // This mirrors the negative case: after 922337203685477580 a 7 reaches kMax exactly,
            // and an 8 saturates.
            if (result > (kMax - digit) / 10) {
                result = kMax;
                saturated = true;
            } else {
                result = result * 10 + digit;
            }
        }
    }
    // `pos` and `value` are written only on success.
    if (i == firstDigit) {
        return false;
    }
    pos = i;
    value = result;
    return true;
}

size_t SkipSpace(std::string_view text, size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, std::int64_t month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March so that the leap day falls last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // The division is floored for negative years, so each era is a 400-year block of 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // This counts days since March 1: March maps to (0 + 2) / 5 = 0, April to (153 + 2) / 5 = 31,
    // and January to 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year becomes 1969, the era is 4, the year of the era is 369 and the day
    // of the year is 306, giving 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::int64_t NowUnixSeconds(std::int64_t* out) {
    const std::int64_t ms = platform::GetClock().UtcUnixMs();
    // Whole seconds, rounding towards the past also before 1970.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (out) {
        *out = seconds;
    }
    return seconds;
}

std::int64_t ParseUsDate(std::string_view text) {
    // The service writes dates as "month/day/year"; the year takes at most four characters.
    std::int64_t numbers[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // The slash must follow the previous number directly; white space is skipped only
            // before each number.
            if (pos >= text.size() || text[pos] != '/') {
                return 0;
            }
            ++pos;
        }
        pos = SkipSpace(text, pos);
        if (!ReadSignedDecimal(text, pos, i == 2 ? 4 : 0, numbers[i])) {
            return 0;
        }
    }
    const std::int64_t month = numbers[0];
    const std::int64_t day = numbers[1];
    const std::int64_t year = numbers[2];
    // The range of dates a Windows system time can express; anything else is no date.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return 0;
    }
    // For example, "1/2/1970" gives day 1, that is 86400.
    return DaysFromCivil(year, month, day) * 86400;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool ParseBool(std::string_view text) {
    return text == "1" || EqualsNoCase(text, "true") || EqualsNoCase(text, "y") ||
           EqualsNoCase(text, "yes");
}

std::string BoolToString(bool value) {
    return value ? "1" : "0";
}

std::string Int64ToString(std::int64_t value) {
    return std::to_string(value);
}

std::int64_t StringToInt64(std::string_view text) {
    size_t pos = SkipSpace(text, 0);
    std::int64_t value = 0;
    return ReadSignedDecimal(text, pos, 0, value) ? value : 0;
}

int StringToInt(std::string_view text) {
    const std::int64_t value = StringToInt64(text);
    // The value saturates again at the int range, so "3000000000" gives the int maximum.
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

void Tokenize(std::string_view text, std::vector<std::string>& items, std::string_view delimiters) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Leading, repeated and trailing delimiters are skipped, so ",a,,b," appends "a" and "b";
        // `items` is never cleared.
        const size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        items.emplace_back(text.substr(start, end - start));
        pos = end;
    }
}

LendingState ParseLendingState(std::string_view text) {
    struct Entry {
        std::string_view text;
        LendingState state;
    };
    // Two texts, "None" and "Nullified", map to LENDING_NONE.
    static constexpr Entry kStates[] = {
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
    };
    for (const Entry& entry : kStates) {
        if (entry.text == text) {
            return entry.state;
        }
    }
    return LENDING_EXPIRED;
}

std::string MediaProfileName(int profile) {
    switch (profile) {
        case 1:
            return "Hrc";
        case 2:
            return "Lrc";
        case 3:
            return "Gs";
        case 4:
            return "epub";
        default:
            return "pdb";
    }
}

std::string SyncOperationName(int operation) {
    switch (operation) {
        case OPERATION_ADD:
            return "Add";
        case OPERATION_DELETE:
            return "Delete";
        case OPERATION_REPLACE:
            return "Replace";
        default:
            return "";
    }
}

AnsiToWide::AnsiToWide(std::string_view text) : buffer_(platform::Utf8ToWide(text)) {}

// A null pointer converts as empty text rather than building a string_view from null.
AnsiToWide::AnsiToWide(const char* text)
    : AnsiToWide(text ? std::string_view(text) : std::string_view()) {}

WideToAnsi::WideToAnsi(std::wstring_view text) : buffer_(platform::WideToUtf8(text)) {}

WideToAnsi::WideToAnsi(const wchar_t* text)
    : WideToAnsi(text ? std::wstring_view(text) : std::wstring_view()) {}
