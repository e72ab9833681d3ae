#pragma once

// The text forms the store and the service readers share: times are 64-bit Unix seconds (UTC),
// flags are "1"/"0", numbers are plain decimal. Narrow text is UTF-8 everywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lending state of a product as the sync payload names it.
enum LendingState : int {
    LENDING_NONE = 1,
    LENDING_PENDING_LEND = 2,
    LENDING_PENDING_BORROW = 3,
    LENDING_LENDER_HOLD = 4,
    LENDING_LENT = 5,
    LENDING_VIEWED = 6,
    LENDING_BORROWED = 7,
    LENDING_RETURNED = 8,
    LENDING_EXPIRED = 9,
};

// Operation of a journalled change; the numbers are those of the SyncML commands.
enum SyncOperation : int {
    OPERATION_ADD = 2,
    OPERATION_DELETE = 3,
    OPERATION_REPLACE = 4,
};

// Now in Unix seconds (UTC), read from the process clock; also stored in `out` when given.
// Every created, modified, anchor and session time comes from here.
std::int64_t NowUnixSeconds(std::int64_t* out = nullptr);

// Reads "month/day/year" (the year at most four characters) as midnight UTC of that day in
// Unix seconds. Anything else, and a date that does not exist, gives 0.
std::int64_t ParseUsDate(std::string_view text);

// Equal when ASCII letters are compared without case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// True for "1", and for "true", "y" and "yes" in any case; false for everything else.
bool ParseBool(std::string_view text);
std::string BoolToString(bool value);

std::string Int64ToString(std::int64_t value);
// Skips leading white space, reads an optional sign and decimal digits up to the first other
// character; no digits give 0, and a number out of range saturates.
std::int64_t StringToInt64(std::string_view text);
// The same for what really is a 32-bit number (types, sources, operations, colours).
int StringToInt(std::string_view text);

// Appends every maximal run of characters outside `delimiters`; no empty items.
void Tokenize(std::string_view text, std::vector<std::string>& items, std::string_view delimiters);

// Exact comparison with the payload's texts; unknown texts are LENDING_EXPIRED.
LendingState ParseLendingState(std::string_view text);
// The delivery service's name of a media profile: 1 "Hrc", 2 "Lrc", 3 "Gs", 4 "epub", else "pdb".
std::string MediaProfileName(int profile);
// "Add", "Delete", "Replace", else "".
std::string SyncOperationName(int operation);

// Narrow (UTF-8) text converted to wide text, owned by the object and handed out as a pointer
// that lives as long as the object.
class AnsiToWide {
public:
    explicit AnsiToWide(std::string_view text);
    explicit AnsiToWide(const char* text);
    AnsiToWide(const AnsiToWide&) = delete;
    AnsiToWide& operator=(const AnsiToWide&) = delete;

    const wchar_t* c_str() const { return buffer_.c_str(); }
    operator const wchar_t*() const { return buffer_.c_str(); }
    const std::wstring& str() const { return buffer_; }

private:
    std::wstring buffer_;
};

// Wide text converted to narrow (UTF-8) text, owned by the object.
class WideToAnsi {
public:
    explicit WideToAnsi(std::wstring_view text);
    explicit WideToAnsi(const wchar_t* text);
    WideToAnsi(const WideToAnsi&) = delete;
    WideToAnsi& operator=(const WideToAnsi&) = delete;

    const char* c_str() const { return buffer_.c_str(); }
    operator const char*() const { return buffer_.c_str(); }
    const std::string& str() const { return buffer_; }

private:
    std::string buffer_;
};
