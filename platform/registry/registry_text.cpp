/*
 * Turns a RegistryTree into the editable text of the registry file and reads such text back into a
 * tree. FormatRegistryText writes the header, then a bracketed line for each key followed by one
 * line per value, where AppendValue picks the quoted, dword: or hex form. ParseRegistryText walks
 * the text line by line and files values under the last valid key line. Each value line goes
 * through a LineReader cursor and ParseValueData. A line it cannot read is collected as a problem
 * and skipped, so one bad line does not lose the rest of the file.
 */
#include "platform/registry/registry_text.h"

#include <cstdio>

#include "platform/base/text.h"

namespace platform {
namespace {

// These are the Win32 value type codes the format knows by name; a value of any other type is
// written and read as hex(N):.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

// Every formatted file starts with this header. ParseRegistryText skips it because each of its
// lines begins with ';'.
constexpr std::string_view kHeader =
    "; TQ Quillet: the registry of this user.\n"
    "; [key path] starts a key; each line below it is one value: \"name\"=\"text\",\n"
    "; \"name\"=dword:0000001a (hexadecimal) or \"name\"=hex:0a,ff (bytes); @ is the key's\n"
    "; default value. In texts \\\" \\\\ \\n \\r \\t and \\u{hex} stand for a quote, a backslash,\n"
    "; the line breaks, a tab and any character. The program rewrites this file: comments other\n"
    "; than these lines are not kept.\n";

bool NeedsCodeEscape(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF;
}

// Runs of ordinary characters gather in `plain` and are converted to UTF-8 together. A run is
// flushed before each escape so the output keeps the characters' order. Example: a, tab, b is
// written as a quoted a\tb, where \t is two characters.
void AppendQuoted(std::string& out, std::wstring_view text) {
    out += '"';
    std::wstring plain;
    auto flush = [&] {
        out += WideToUtf8(plain);
        plain.clear();
    };
    for (wchar_t c : text) {
        const char* escape = nullptr;
        switch (c) {
            case L'\\':
                escape = "\\\\";
                break;
            case L'"':
                escape = "\\\"";
                break;
            case L'\n':
                escape = "\\n";
                break;
            case L'\r':
                escape = "\\r";
                break;
            case L'\t':
                escape = "\\t";
                break;
            default:
                break;
        }
        if (escape) {
            flush();
            out += escape;
        } else if (NeedsCodeEscape(c)) {
            flush();
            char code[24];
            std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
            out += code;
        } else {
            plain += c;
        }
    }
    flush();
    out += '"';
}

// Each byte becomes two lower-case digits, joined by commas with none trailing, so {0x0a, 0xff}
// gives 0a,ff. An empty vector writes nothing, which reads back as no bytes.
void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
}

// An empty name is written as @. REG_SZ becomes a quoted text and a four-byte REG_DWORD becomes
// dword:. Every other case is written as hex: or hex(N): with the raw bytes, so a DWORD of another
// length is still kept whole.
void AppendValue(std::string& out, const RegistryValue& value) {
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    if (value.type == kRegSz) {
        AppendQuoted(out, StringValueText(value.data));
    } else if (value.type == kRegDword && value.data.size() == sizeof(DWORD)) {
        char number[24];
        // The bytes are little-endian, so {0x1a,0,0,0} gives dword:0000001a. The last byte is
        // widened to DWORD before the shift by 24 because a promoted int cannot hold 0xff << 24.
        std::snprintf(
            number, sizeof number, "dword:%08x",
            static_cast<unsigned>(value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                  static_cast<DWORD>(value.data[3]) << 24));
        out += number;
    } else {
        if (value.type == kRegBinary) {
            out += "hex:";
        } else {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
            out += prefix;
        }
        AppendHex(out, value.data);
    }
    out += '\n';
}

// Reading one line: a cursor over its bytes.
class LineReader {
public:
    // The cursor only moves forward. A failed Take or TakeWord, or a TakeHex that reads no digit,
    // leaves it where it was, so the caller can try another form at the same place.
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() const { return pos_ >= line_.size(); }
    // At the end of the line Peek answers '\0', so Take never matches past the end.
    char Peek() const { return AtEnd() ? '\0' : line_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd() && (line_[pos_] == ' ' || line_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool Take(char c) {
        if (Peek() != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    // Takes `word` in any case.
    bool TakeWord(std::string_view word) {
        // Only the line's letters are folded, so `word` must be given in lower case. A remainder
        // shorter than `word` fails before anything is indexed past the end.
        if (line_.size() - pos_ < word.size()) {
            return false;
        }
        for (size_t i = 0; i < word.size(); ++i) {
            const char c = line_[pos_ + i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != word[i]) {
                return false;
            }
        }
        pos_ += word.size();
        return true;
    }
    // Reads up to `maxDigits` hexadecimal digits (at least one).
    bool TakeHex(size_t maxDigits, std::uint64_t& number) {
        // Reading stops at the first non-digit or after maxDigits; with at most 8 digits the
        // number cannot overflow. Example: on abc with maxDigits 2 it reads 0xab and leaves c for
        // the caller.
        number = 0;
        size_t digits = 0;
        while (digits < maxDigits && !AtEnd()) {
            const char c = line_[pos_];
            const int digit = HexDigitValue(static_cast<unsigned char>(c));
            if (digit < 0) {
                break;
            }
            number = number * 16 + static_cast<unsigned>(digit);
            ++digits;
            ++pos_;
        }
        return digits > 0;
    }
    // A text between double quotes with the escapes of FormatRegistryText.
    bool TakeQuoted(std::wstring& text) {
        if (!Take('"')) {
            return false;
        }
        text.clear();
        std::string plain;
        auto flush = [&] {
            text += Utf8ToWide(plain);
            plain.clear();
        };
        while (!AtEnd()) {
            const char c = line_[pos_++];
            if (c == '"') {
                flush();
                return true;
            }
            if (c != '\\') {
                plain += c;
                continue;
            }
            if (AtEnd()) {
                return false;
            }
            const char e = line_[pos_++];
            switch (e) {
                case '\\':
                    plain += '\\';
                    break;
                case '"':
                    plain += '"';
                    break;
                case 'n':
                    plain += '\n';
                    break;
                case 'r':
                    plain += '\r';
                    break;
                case 't':
                    plain += '\t';
                    break;
                case 'u': {
                    std::uint64_t code;
                    // The code is one to eight digits inside braces, the form AppendQuoted writes.
                    if (!Take('{') || !TakeHex(8, code) || !Take('}')) {
                        return false;
                    }
                    flush();
                    text += static_cast<wchar_t>(code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;  // no closing quote
    }

private:
    std::string_view line_;
    size_t pos_ = 0;
};

// This is called with value.name already read and the cursor at the value's data. On success
// `value` holds name, type and bytes, and the cursor stands after the data. On failure `problem`
// gives the reason for the report.
bool ParseValueData(LineReader& reader, RegistryValue& value, std::string& problem) {
    if (reader.Peek() == '"') {
        std::wstring text;
        if (!reader.TakeQuoted(text)) {
            problem = "a text without its closing quote or with an unknown escape";
            return false;
        }
        value = MakeStringValue(std::move(value.name), text);
        return true;
    }
    // TakeWord ignores case, so DWORD: is read too. A ninth digit is left unread and is later
    // reported as unexpected text.
    if (reader.TakeWord("dword:")) {
        std::uint64_t number;
        if (!reader.TakeHex(8, number)) {
            problem = "dword: wants up to eight hexadecimal digits";
            return false;
        }
        value = MakeDwordValue(std::move(value.name), static_cast<DWORD>(number));
        return true;
    }
    // Plain hex: means binary, and hex(N): overrides the type. Blanks around commas and a trailing
    // comma are accepted, and hex: with nothing after it gives an empty value.
    if (reader.TakeWord("hex")) {
        value.type = kRegBinary;
        if (reader.Take('(')) {
            std::uint64_t type;
            if (!reader.TakeHex(8, type) || !reader.Take(')')) {
                problem = "hex( wants a hexadecimal type and ')'";
                return false;
            }
            value.type = static_cast<DWORD>(type);
        }
        if (!reader.Take(':')) {
            problem = "hex wants ':' before its bytes";
            return false;
        }
        value.data.clear();
        reader.SkipBlanks();
        while (!reader.AtEnd()) {
            std::uint64_t byte;
            if (!reader.TakeHex(2, byte)) {
                problem = "hex: wants bytes as two hexadecimal digits separated by ','";
                return false;
            }
            value.data.push_back(static_cast<BYTE>(byte));
            reader.SkipBlanks();
            if (!reader.Take(',')) {
                break;
            }
            reader.SkipBlanks();
        }
        // StringValueText cuts at the first zero character and MakeStringValue adds exactly one
        // terminator. Bytes with a missing terminator or extra zeros therefore end up in the same
        // form.
        if (value.type == kRegSz) {
            // Keep the one form of a text value that the program reads.
            value = MakeStringValue(std::move(value.name), StringValueText(value.data));
        }
        return true;
    }
    problem = "a value is \"text\", dword:, hex: or hex(type):";
    return false;
}

// The roots' full names or HKCU and HKLM are accepted in any case, and the canonical root name is
// written. The rest goes through JoinKeyPath, which drops empty parts and rejects invalid ones.
// Example: hkcu\Software\X gives the current-user root name joined with Software and X.
std::optional<std::wstring> ParseKeyPath(std::string_view inner) {
    const std::wstring path = Utf8ToWide(inner);
    const size_t slash = path.find(L'\\');
    const std::wstring root = FoldName(path.substr(0, slash));
    const std::wstring_view rest =
        slash == std::wstring::npos ? std::wstring_view() : std::wstring_view(path).substr(slash);
    std::wstring_view rootName;
    if (root == L"hkey_current_user" || root == L"hkcu") {
        rootName = kCurrentUserRootName;
    } else if (root == L"hkey_local_machine" || root == L"hklm") {
        rootName = kLocalMachineRootName;
    } else {
        return std::nullopt;
    }
    return JoinKeyPath(rootName, rest);
}

}  // namespace

// Each key gets its own bracketed line even when it has no values. ParseRegistryText creates a key
// for every key line, so empty keys survive a round trip.
std::string FormatRegistryText(const RegistryTree& tree) {
    std::string out(kHeader);
    for (const auto& [folded, key] : tree.keys()) {
        out += "\n[";
        out += WideToUtf8(key.path);
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            AppendValue(out, value);
        }
    }
    return out;
}

std::vector<RegistryTextProblem> ParseRegistryText(std::string_view text, RegistryTree& tree) {
    std::vector<RegistryTextProblem> problems;
    // Some editors begin a UTF-8 file with a byte-order mark; it is no part of the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // This holds the last valid key line. A malformed or invalid key line clears it, so the values
    // below that line are reported instead of landing in an earlier key.
    std::optional<std::wstring> currentKey;
    // Every line is counted, blank and comment lines included, so reported numbers match the
    // file's own lines.
    int lineNumber = 0;
    size_t start = 0;
    // A final line without '\n' is read through npos. A text that ends in '\n' stops there without
    // adding an empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;

        // Trimming the trailing '\r' lets files with Windows line ends be read.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // Comments are recognised only at the start of a line; a ';' after a value is reported as
        // unexpected text.
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A line lacking ']' and the empty [] are rejected; [x] is the shortest line accepted.
            if (line.back() != ']' || line.size() < 3) {
                problems.push_back({lineNumber, "a key line is [key path]"});
                currentKey.reset();
                continue;
            }
            currentKey = ParseKeyPath(line.substr(1, line.size() - 2));
            if (!currentKey) {
                problems.push_back({lineNumber,
                                    "a key path starts with HKEY_CURRENT_USER or "
                                    "HKEY_LOCAL_MACHINE and has no empty or control characters"});
                continue;
            }
            tree.CreateKey(*currentKey);
            continue;
        }
        if (!currentKey) {
            problems.push_back({lineNumber, "a value outside a valid [key]"});
            continue;
        }
        LineReader reader(line);
        RegistryValue value;
        // Taking @ leaves value.name empty, the same name an empty quoted name gives, and
        // AppendValue writes both as @.
        if (!reader.Take('@') && !reader.TakeQuoted(value.name)) {
            problems.push_back({lineNumber, "a value line starts with \"name\" or @"});
            continue;
        }
        reader.SkipBlanks();
        if (!reader.Take('=')) {
            problems.push_back({lineNumber, "'=' is missing after the value's name"});
            continue;
        }
        reader.SkipBlanks();
        std::string problem;
        if (!ParseValueData(reader, value, problem)) {
            problems.push_back({lineNumber, problem});
            continue;
        }
        reader.SkipBlanks();
        if (!reader.AtEnd()) {
            problems.push_back({lineNumber, "unexpected text after the value"});
            continue;
        }
        // A repeated name in the same key replaces the earlier value. The last line wins, but the
        // name keeps the first line's spelling.
        tree.SetValue(*currentKey, std::move(value));
    }
    return problems;
}

}  // namespace platform
