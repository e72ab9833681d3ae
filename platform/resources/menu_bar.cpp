/*
 * Parses and writes the indented menu-bar source text. SplitLines drops blank and '#' lines and
 * turns leading spaces into a depth. ParseItemLine splits one line into a keyword, an optional
 * number and an optional quoted text. ParseItems reads a run of lines at one depth and recurses
 * one level deeper for each popup. ParseMenuBars expects "menubar <id>" lines at depth zero and
 * checks each bar's soft keys, while SerializeMenuBar writes the same form back with four spaces
 * per level.
 */
#include "platform/resources/menu_bar.h"

#include <cstdlib>

#include "platform/base/text.h"

namespace platform {
namespace {

// One significant line: its 1-based number for messages, its indent level (spaces / 4) and its
// text without indent or trailing blanks. `body` views the source, which must outlive the lines.
struct Line {
    int number = 0;
    int depth = 0;
    std::string_view body;
};

bool SplitLines(std::string_view source, std::vector<Line>* lines, std::string* error) {
    int number = 0;
    while (!source.empty()) {
        // A last line without '\n' gives npos here, so it is taken whole and the loop then ends.
        const std::size_t end = source.find('\n');
        std::string_view raw = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        ++number;
        // Accepts CRLF line endings.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        std::size_t spaces = 0;
        while (spaces < raw.size() && raw[spaces] == ' ') {
            ++spaces;
        }
        std::string_view body = raw.substr(spaces);
        while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) {
            body.remove_suffix(1);
        }
        // Blank and comment lines are skipped before the indent check, so their indentation is
        // free.
        if (body.empty() || body[0] == '#') {
            continue;
        }
        // Only spaces count as indent: six spaces fail, and so does a tab right after the spaces.
        if (spaces % 4 != 0 || body[0] == '\t') {
            *error = "line " + std::to_string(number) + ": indent by multiples of four spaces";
            return false;
        }
        lines->push_back(Line{number, static_cast<int>(spaces / 4), body});
    }
    return true;
}

// Reads a keyword, an optional number and an optional quoted text.
bool ParseItemLine(const Line& line, std::string* keyword, long* number, bool* hasNumber,
                   std::wstring* text, bool* hasText, std::string* error) {
    std::string_view rest = line.body;
    // The keyword ends at the first space; with no space the whole body is the keyword and nothing
    // follows.
    const std::size_t space = rest.find(' ');
    *keyword = std::string(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(line.number) + ": " + what;
        return false;
    };
    *hasNumber = false;
    *hasText = false;
    while (!rest.empty() && rest[0] == ' ') {
        rest.remove_prefix(1);
    }
    // A number, when present, must come before the text.
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        // Nine digits at most keep the value below 1,000,000,000, which fits a long without
        // overflow.
        if (digits > 9) {
            return fail("number too large");
        }
        *number = std::strtol(std::string(rest.substr(0, digits)).c_str(), nullptr, 10);
        *hasNumber = true;
        rest.remove_prefix(digits);
        while (!rest.empty() && rest[0] == ' ') {
            rest.remove_prefix(1);
        }
    }
    if (!rest.empty()) {
        if (rest[0] != '"') {
            return fail("expected a quoted text");
        }
        std::string value;
        std::size_t i = 1;
        bool closed = false;
        for (; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value.push_back(rest[++i]);
            } else if (rest[i] == '"') {
                closed = true;
                ++i;
                break;
            } else {
                value.push_back(rest[i]);
            }
        }
        // No closing quote, or anything after it, is an error: "Sync" x fails.
        if (!closed || i != rest.size()) {
            return fail("bad quoted text");
        }
        *text = Utf8ToWide(value);
        *hasText = true;
    }
    return true;
}

bool ParseItems(const std::vector<Line>& lines, std::size_t* pos, int depth,
                std::vector<MenuItemResource>* items, std::string* error) {
    // Stops at the first line shallower than `depth` and leaves *pos on it for the caller. A
    // deeper line here is indentation with no popup above it.
    while (*pos < lines.size() && lines[*pos].depth >= depth) {
        const Line& line = lines[*pos];
        if (line.depth > depth) {
            *error = "line " + std::to_string(line.number) + ": unexpected indent";
            return false;
        }
        std::string keyword;
        long number = 0;
        bool hasNumber = false, hasText = false;
        MenuItemResource item;
        if (!ParseItemLine(line, &keyword, &number, &hasNumber, &item.text, &hasText, error)) {
            return false;
        }
        // Advanced before recursing, so a popup's children start on the following line.
        ++*pos;
        // Each keyword has one fixed shape: command needs a number and a text, separator neither,
        // popup a text only.
        if (keyword == "command" && hasNumber && hasText) {
            item.kind = MenuItemResource::Kind::Command;
            item.id = static_cast<UINT>(number);
        } else if (keyword == "separator" && !hasNumber && !hasText) {
            item.kind = MenuItemResource::Kind::Separator;
        } else if (keyword == "popup" && !hasNumber && hasText) {
            item.kind = MenuItemResource::Kind::Popup;
            if (!ParseItems(lines, pos, depth + 1, &item.items, error)) {
                return false;
            }
            // A popup must hold at least one item.
            if (item.items.empty()) {
                *error = "line " + std::to_string(line.number) + ": empty popup";
                return false;
            }
        } else {
            *error = "line " + std::to_string(line.number) + ": unknown item";
            return false;
        }
        items->push_back(std::move(item));
    }
    return true;
}

}  // namespace

bool ParseMenuBars(std::string_view source, std::vector<MenuBarResource>* bars,
                   std::string* error) {
    bars->clear();
    std::vector<Line> lines;
    if (!SplitLines(source, &lines, error)) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < lines.size()) {
        const Line& line = lines[pos];
        std::string keyword;
        long number = 0;
        bool hasNumber = false, hasText = false;
        std::wstring text;
        if (!ParseItemLine(line, &keyword, &number, &hasNumber, &text, &hasText, error)) {
            return false;
        }
        // A top-level line must be "menubar" with an id and no text; an indented line here lies
        // outside any bar.
        if (line.depth != 0 || keyword != "menubar" || !hasNumber || hasText) {
            *error = "line " + std::to_string(line.number) + ": expected \"menubar <id>\"";
            return false;
        }
        ++pos;
        MenuBarResource bar;
        bar.id = static_cast<UINT>(number);
        // The soft keys are the depth-1 items. Parsing returns at the next depth-0 line, which is
        // the next bar's header.
        if (!ParseItems(lines, &pos, 1, &bar.softKeys, error)) {
            return false;
        }
        if (bar.softKeys.size() > 2) {
            *error = "menu bar " + std::to_string(bar.id) + ": more than two soft keys";
            return false;
        }
        for (const MenuItemResource& key : bar.softKeys) {
            if (key.kind == MenuItemResource::Kind::Separator) {
                *error =
                    "menu bar " + std::to_string(bar.id) + ": a soft key cannot be a separator";
                return false;
            }
        }
        // Duplicate ids are found by a linear scan of the bars already read.
        for (const MenuBarResource& other : *bars) {
            if (other.id == bar.id) {
                *error = "menu bar " + std::to_string(bar.id) + " defined twice";
                return false;
            }
        }
        bars->push_back(std::move(bar));
    }
    return true;
}

namespace {

void AppendQuoted(std::string& out, const std::wstring& text) {
    out.push_back('"');
    for (char c : WideToUtf8(text)) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c == '\n' ? ' ' : c);
    }
    out.push_back('"');
}

void AppendItems(std::string& out, const std::vector<MenuItemResource>& items, int depth) {
    for (const MenuItemResource& item : items) {
        // Four spaces per level, the unit SplitLines divides by.
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        switch (item.kind) {
            case MenuItemResource::Kind::Command:
                out += "command " + std::to_string(item.id) + " ";
                AppendQuoted(out, item.text);
                out += "\n";
                break;
            case MenuItemResource::Kind::Separator:
                out += "separator\n";
                break;
            case MenuItemResource::Kind::Popup:
                out += "popup ";
                AppendQuoted(out, item.text);
                out += "\n";
                AppendItems(out, item.items, depth + 1);
                break;
        }
    }
}

}  // namespace

// Writes the header at depth zero and the soft keys from depth one, the layout ParseMenuBars
// expects.
std::string SerializeMenuBar(const MenuBarResource& bar) {
    std::string out = "menubar " + std::to_string(bar.id) + "\n";
    AppendItems(out, bar.softKeys, 1);
    return out;
}

}  // namespace platform
