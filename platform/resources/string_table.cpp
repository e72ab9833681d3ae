/*
 * Parses a line-based string table into an id-to-text map. Each line is split into a decimal id, a
 * run of blanks or tabs, and an escaped text. Lines are counted from 1, including skipped ones, so
 * every error names the line as it stands in the file. The map is cleared first, so after a
 * failure it still holds the lines parsed before the bad one.
 */
#include "platform/resources/string_table.h"

namespace platform {

bool ParseStringTable(std::string_view source, std::map<std::uint32_t, std::string>* strings,
                      std::string* error) {
    strings->clear();
    int number = 0;
    while (!source.empty()) {
        const std::size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        // The count goes up before comment and blank lines are skipped, so error numbers stay true
        // to the file.
        ++number;
        // Strips a CR so files with CRLF endings parse the same as LF files.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Only a '#' in the first column marks a comment; a line with leading blanks fails below,
        // because its id has no digits.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
            ++digits;
        }
        // At most five digits, so the id is at most 99999 and std::stoul cannot overflow. The id
        // must be followed by a blank or tab: "42" alone and "42x" both fail.
        if (digits == 0 || digits > 5 || digits == line.size() ||
            (line[digits] != ' ' && line[digits] != '\t')) {
            return fail("expected \"<id> <text>\"");
        }
        const auto id = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(0, digits))));
        // Every blank after the id is skipped, so a text that starts with a blank needs \s. An id
        // followed only by blanks gives an empty text.
        std::size_t start = digits;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
            ++start;
        }
        std::string text;
        // For example, "7 a\sb\n" gives id 7 and the text "a b" followed by a line feed.
        for (std::size_t i = start; i < line.size(); ++i) {
            if (line[i] != '\\') {
                text.push_back(line[i]);
                continue;
            }
            if (++i == line.size()) {
                return fail("a backslash ends the line");
            }
            switch (line[i]) {
                case 'n':
                    text.push_back('\n');
                    break;
                case 't':
                    text.push_back('\t');
                    break;
                case 's':
                    text.push_back(' ');
                    break;
                case '\\':
                    text.push_back('\\');
                    break;
                default:
                    return fail("unknown escape");
            }
        }
        // emplace leaves the first text in place, so a repeated id fails instead of overwriting
        // it.
        if (!strings->emplace(id, std::move(text)).second) {
            return fail("string " + std::to_string(id) + " defined twice");
        }
    }
    return true;
}

}  // namespace platform
