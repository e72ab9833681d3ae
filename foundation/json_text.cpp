#include "foundation/json_text.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr size_t npos = std::string_view::npos;

size_t SkipChars(std::string_view text, size_t pos, std::string_view chars) {
    const size_t next = text.find_first_not_of(chars, pos);
    return next == npos ? text.size() : next;
}

// Where a quoted text that starts at `pos` ends: before the first quote that a `follower`
// follows, else before the first quote that `fallback` follows.
size_t QuotedEnd(std::string_view text, size_t pos, char follower, char fallback) {
    const char first[] = {'"', follower, '\0'};
    const char second[] = {'"', fallback, '\0'};
    const size_t end = text.find(first, pos);
    return end != npos ? end : text.find(second, pos);
}

// One value of a flat object: its text, and where the scan goes on (npos at the object's end).
struct ScannedValue {
    std::string_view text;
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

// Finds `key` in the object; true with its value's text when present.
bool FindValue(std::string_view json, std::string_view key, std::string_view& found) {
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
            found = value.text;
            return true;
        }
        pos = value.next;
    }
    return false;
}

}  // namespace

std::string JsonStringValue(std::string_view json, std::string_view key) {
    std::string_view value;
    return FindValue(json, key, value) ? std::string(value) : std::string();
}

int JsonIntValue(std::string_view json, std::string_view key) {
    std::string_view value;
    if (!FindValue(json, key, value)) {
        return 0;
    }
    const std::string text(value);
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
    size_t start = SkipChars(json, 0, "[\"");
    while (start < json.size()) {
        const size_t end = QuotedEnd(json, start, ',', ']');
        if (end == npos || end == start) {
            return;
        }
        items.emplace_back(json.substr(start, end - start));
        start = SkipChars(json, end, "\",");
    }
}
