#include "foundation/json_text.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr size_t npos = std::string_view::npos;

size_t SkipChars(std::string_view text, size_t pos, std::string_view chars) {
    const size_t next = text.find_first_not_of(chars, pos);
    return next == npos ? text.size() : next;
}

// The two pairs the writers produce; any other backslash is an ordinary character.
bool IsEscapePair(std::string_view text, size_t pos) {
    return text[pos] == '\\' && pos + 1 < text.size() &&
           (text[pos + 1] == '"' || text[pos + 1] == '\\');
}

// The first quote at or after `pos` that is not escaped and that `follower` follows.
size_t FindClosingQuote(std::string_view text, size_t pos, char follower) {
    for (size_t i = pos; i + 1 < text.size(); ++i) {
        if (IsEscapePair(text, i)) {
            ++i;
        } else if (text[i] == '"' && text[i + 1] == follower) {
            return i;
        }
    }
    return npos;
}

// Where a quoted text that starts at `pos` ends: before the first quote that a `follower`
// follows, else before the first quote that `fallback` follows (the last value of its object or
// array, which a comma inside a quoted text must not end).
size_t QuotedEnd(std::string_view text, size_t pos, char follower, char fallback) {
    const size_t end = FindClosingQuote(text, pos, follower);
    return end != npos ? end : FindClosingQuote(text, pos, fallback);
}

std::string Unescaped(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (IsEscapePair(raw, i)) {
            ++i;
        }
        text += raw[i];
    }
    return text;
}

// One value of a flat object: its text as stored, whether it was quoted, and where the scan
// goes on (npos at the object's end).
struct ScannedValue {
    std::string_view text;
    bool quoted = false;
    size_t next = npos;
};

ScannedValue ScanValue(std::string_view json, size_t pos) {
    ScannedValue value;
    if (pos + 1 < json.size() && json[pos] == '"' && json[pos + 1] == '"') {
        // The writers store an empty text as "": it reads as the empty text.
        value.next = pos + 2 < json.size() && json[pos + 2] == ',' ? pos + 3 : npos;
        return value;
    }
    if (pos + 1 < json.size() && json[pos] == '"') {
        const size_t start = pos + 1;
        const size_t end = QuotedEnd(json, start, ',', '}');
        if (end == npos) {
            return value;
        }
        value.text = json.substr(start, end - start);
        value.quoted = true;
        value.next = json[end + 1] == ',' ? end + 2 : npos;
        return value;
    }
    size_t end = json.find(',', pos);
    if (end != npos) {
        value.text = json.substr(pos, end - pos);
        value.next = end + 1;
        return value;
    }
    end = json.find('}', pos);
    value.text = json.substr(pos, end == npos ? npos : end - pos);
    return value;
}

// Finds `key` in the object; true with its value when present.
bool FindValue(std::string_view json, std::string_view key, ScannedValue& found) {
    size_t pos = SkipChars(json, 0, "{");
    while (pos < json.size()) {
        const size_t keyStart = SkipChars(json, pos, "\"");
        const size_t keyEnd = json.find('"', keyStart);
        if (keyEnd == npos) {
            return false;
        }
        const size_t colon = json.find(':', keyEnd);
        if (colon == npos) {
            return false;
        }
        const ScannedValue value = ScanValue(json, colon + 1);
        if (json.substr(keyStart, keyEnd - keyStart) == key) {
            found = value;
            return true;
        }
        pos = value.next;
    }
    return false;
}

// Where the next item of an array starts after the separator at `pos`: past one closing quote,
// one comma and one opening quote, each when present. Only these three are passed over, so an
// item of its own may begin with a comma; a blank after the comma belongs to the next item.
size_t NextItemStart(std::string_view json, size_t pos) {
    for (const char separator : {'"', ',', '"'}) {
        if (pos < json.size() && json[pos] == separator) {
            ++pos;
        }
    }
    return pos;
}

}  // namespace

void AppendJsonString(std::string& json, std::string_view text) {
    json += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t special = text.find_first_of("\"\\", pos);
        if (special == npos) {
            json.append(text.substr(pos));
            break;
        }
        json.append(text.substr(pos, special - pos));
        json += '\\';
        json += text[special];
        pos = special + 1;
    }
    json += '"';
}

std::string JsonStringValue(std::string_view json, std::string_view key) {
    ScannedValue value;
    if (!FindValue(json, key, value)) {
        return std::string();
    }
    return value.quoted ? Unescaped(value.text) : std::string(value.text);
}

int JsonIntValue(std::string_view json, std::string_view key) {
    ScannedValue value;
    if (!FindValue(json, key, value)) {
        return 0;
    }
    const std::string text(value.text);
    const long long number = std::strtoll(text.c_str(), nullptr, 0);
    if (number > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (number < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

void SplitJsonArray(std::string_view json, std::vector<std::string>& items) {
    size_t start = SkipChars(json, 0, "[");
    if (start < json.size() && json[start] == '"') {
        ++start;
    }
    while (start < json.size()) {
        const size_t end = QuotedEnd(json, start, ',', ']');
        if (end == npos) {
            return;
        }
        if (end > start) {
            items.push_back(Unescaped(json.substr(start, end - start)));
        }
        start = NextItemStart(json, end);
    }
}
