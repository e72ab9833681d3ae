/*
 * Turns the text of the plain SVG attribute values into numbers, Cairo matrices, colours and path
 * steps. A private Scanner walks a string_view with one position, and every parser builds on its
 * number reader. Each parser accepts only the forms it recognises and otherwise returns nullopt,
 * or false for transform lists. Transform lists and view boxes come out as Cairo matrices composed
 * with cairo_matrix_multiply, and path data comes out as the move, line, cubic and close steps
 * Cairo draws.
 */
#include "engine/svg_plain_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/ascii_case.h"

namespace engine::svg {

namespace {

// Besides XML's space, tab, newline and carriage return, a form feed also counts as space here.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads SVG's numbers ("-1.5e3", ".5", "1.5.5" being two) from a string, skipping the spaces
// and single commas between them.
class Scanner {
public:
    // Only the view is held, so the text must outlive the scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ >= text_.size(); }
    // At the end this yields '\0', so callers can test for ',' or ')' without checking atEnd
    // first.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void advance() { ++at_; }

    void skipSpace() {
        while (!atEnd() && IsSpace(text_[at_])) {
            ++at_;
        }
    }
    void skipSeparator() {
        skipSpace();
        if (peek() == ',') {
            ++at_;
            skipSpace();
        }
    }
    // A lone sign or dot passes this test even though number() will then refuse it; path parsing
    // uses the test only to tell a coordinate from a command letter.
    bool startsNumber() const {
        const char c = peek();
        return IsDigit(c) || c == '-' || c == '+' || c == '.';
    }

    // On failure the position does not move; on success it stands just past the number. An
    // exponent is taken only when a digit follows it, so "2em" reads 2 and leaves "em" for the
    // unit check.
    std::optional<double> number() {
        const std::size_t start = at_;
        std::size_t i = at_;
        if (i < text_.size() && (text_[i] == '-' || text_[i] == '+')) {
            ++i;
        }
        std::size_t digits = 0;
        while (i < text_.size() && IsDigit(text_[i])) {
            ++i;
            ++digits;
        }
        if (i < text_.size() && text_[i] == '.') {
            ++i;
            while (i < text_.size() && IsDigit(text_[i])) {
                ++i;
                ++digits;
            }
        }
        // A bare "-", "+" or "." has no mantissa digits and is not a number.
        if (digits == 0) {
            return std::nullopt;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            std::size_t e = i + 1;
            if (e < text_.size() && (text_[e] == '-' || text_[e] == '+')) {
                ++e;
            }
            if (e < text_.size() && IsDigit(text_[e])) {
                while (e < text_.size() && IsDigit(text_[e])) {
                    ++e;
                }
                i = e;
            }
        }
        // strtod needs a terminated string. The copy holds exactly the characters validated above,
        // so strtod reads all of them.
        const std::string digitsText(text_.substr(start, i - start));
        const double value = std::strtod(digitsText.c_str(), nullptr);
        // A value such as "1e999" overflows to infinity and is refused.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        at_ = i;
        return value;
    }

    // The min guards a position that has run past the end.
    std::string_view rest() const { return text_.substr(std::min(at_, text_.size())); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

struct NamedColor {
    const char* name;
    unsigned rgb;
};

// The names books' pictures use; a picture naming another colour goes to librsvg.
constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000},  {"white", 0xffffff},  {"red", 0xff0000},  {"green", 0x008000},
    {"blue", 0x0000ff},   {"yellow", 0xffff00}, {"gray", 0x808080}, {"grey", 0x808080},
    {"silver", 0xc0c0c0}, {"maroon", 0x800000}, {"navy", 0x000080}, {"olive", 0x808000},
    {"purple", 0x800080}, {"teal", 0x008080},   {"aqua", 0x00ffff}, {"fuchsia", 0xff00ff},
    {"lime", 0x00ff00},   {"orange", 0xffa500},
};

// Each byte is scaled to 0..1: 0x336699 gives 0.2, 0.4, 0.6.
Color FromRgb(unsigned rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Each digit is shifted in, twice in the three-digit form, so "f80" becomes 0xff8800. Lengths are
// checked only after the loop. An empty string or a longer one is read, possibly wrapping the
// unsigned value, and then refused.
std::optional<Color> ParseHex(std::string_view hex) {
    unsigned rgb = 0;
    for (char c : hex) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        rgb = rgb * 16 + static_cast<unsigned>(digit);
        if (hex.size() == 3) {
            rgb = rgb * 16 + static_cast<unsigned>(digit);
        }
    }
    if (hex.size() != 3 && hex.size() != 6) {
        return std::nullopt;
    }
    return FromRgb(rgb);
}

// rgb(R, G, B) with whole numbers from 0 to 255.
std::optional<Color> ParseRgbFunction(std::string_view arguments) {
    // Channels are separated by exactly one comma each, with spaces allowed around it. Anything
    // after the third channel refuses the colour.
    Scanner scan(arguments);
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        scan.skipSpace();
        auto value = scan.number();
        // Only integral values pass, so "100", "1e2" and "127.0" are accepted but "12.5" is not. A
        // percent sign fails at the comma or end check.
        if (!value || *value != std::floor(*value)) {
            return std::nullopt;
        }
        // Out-of-range channels are clamped: 300 becomes 1.0 and -5 becomes 0.
        channels[i] = std::clamp(*value, 0.0, 255.0) / 255.0;
        scan.skipSpace();
        if (i < 2) {
            if (scan.peek() != ',') {
                return std::nullopt;
            }
            scan.advance();
        }
    }
    if (!scan.atEnd()) {
        return std::nullopt;
    }
    return Color{channels[0], channels[1], channels[2]};
}

// cairo_matrix_multiply makes a matrix that applies `first` to a point and then `then`.
cairo_matrix_t Multiply(const cairo_matrix_t& first, const cairo_matrix_t& then) {
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &first, &then);
    return result;
}

// One transform of a list: its name's arguments, in the counts SVG allows.
std::optional<cairo_matrix_t> TransformOf(std::string_view name, const std::vector<double>& a) {
    // Any other name or argument count, such as "scale()" or "translate(1 2 3)", gives nullopt.
    cairo_matrix_t m;
    const std::size_t n = a.size();
    if (name == "matrix" && n == 6) {
        cairo_matrix_init(&m, a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (name == "translate" && (n == 1 || n == 2)) {
        cairo_matrix_init_translate(&m, a[0], n == 2 ? a[1] : 0);
    } else if (name == "scale" && (n == 1 || n == 2)) {
        cairo_matrix_init_scale(&m, a[0], n == 2 ? a[1] : a[0]);
    } else if (name == "rotate" && (n == 1 || n == 3)) {
        // SVG gives angles in degrees; Cairo takes radians.
        cairo_matrix_init_rotate(&m, a[0] * M_PI / 180);
        if (n == 3) {
            cairo_matrix_t to, back;
            cairo_matrix_init_translate(&to, a[1], a[2]);
            cairo_matrix_init_translate(&back, -a[1], -a[2]);
            // The centre is moved to the origin (`back`), the rotation applied, and the centre
            // moved out again (`to`). With rotate(90 10 0) the point (10,0) stays put.
            m = Multiply(Multiply(back, m), to);
        }
    } else if (name == "skewX" && n == 1) {
        // Points map as x' = x + tan(a)·y, so skewX(45) takes (0,1) to (1,1).
        cairo_matrix_init(&m, 1, 0, std::tan(a[0] * M_PI / 180), 1, 0, 0);
    } else if (name == "skewY" && n == 1) {
        cairo_matrix_init(&m, 1, std::tan(a[0] * M_PI / 180), 0, 1, 0, 0);
    } else {
        return std::nullopt;
    }
    return m;
}

// A leading '-' is allowed, as in CSS identifiers.
bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole trimmed text must be one number: " 5 " passes, "5px" and "5 5" do not.
std::optional<double> ParseNumber(std::string_view text) {
    Scanner scan(TrimSpace(text));
    auto value = scan.number();
    return value && scan.atEnd() ? value : std::nullopt;
}

// The unit must follow the number directly and is case-sensitive: "12pt" gives 16, "1in" gives 96,
// and "2em" with em 16 gives 32. "5 px" is refused because its unit reads " px".
std::optional<double> ParseLength(std::string_view text, double em) {
    Scanner scan(TrimSpace(text));
    auto value = scan.number();
    if (!value) {
        return std::nullopt;
    }
    const std::string_view unit = scan.rest();
    constexpr double kDpi = 96;
    double scale;
    if (unit.empty() || unit == "px") {
        scale = 1;
    } else if (unit == "pt") {
        scale = kDpi / 72;
    } else if (unit == "pc") {
        scale = kDpi / 6;
    } else if (unit == "in") {
        scale = kDpi;
    } else if (unit == "cm") {
        scale = kDpi / 2.54;
    } else if (unit == "mm") {
        scale = kDpi / 25.4;
    } else if (unit == "em") {
        scale = em;
    } else {
        return std::nullopt;
    }
    return *value * scale;
}

// There are three outcomes: outer nullopt when unreadable, an engaged empty optional for "none",
// and an engaged colour. "none" must be lowercase, while colour names and the "rgb(" prefix are
// matched case-insensitively.
std::optional<std::optional<Color>> ParsePaint(std::string_view text) {
    text = TrimSpace(text);
    if (text == "none") {
        return std::optional<Color>();
    }
    std::optional<Color> color;
    if (!text.empty() && text.front() == '#') {
        color = ParseHex(text.substr(1));
    } else if (text.size() > 5 && AsciiLower(std::string(text.substr(0, 4))) == "rgb(" &&
               text.back() == ')') {
        color = ParseRgbFunction(text.substr(4, text.size() - 5));
    } else {
        const std::string lower = AsciiLower(std::string(text));
        for (const NamedColor& named : kNamedColors) {
            if (lower == named.name) {
                color = FromRgb(named.rgb);
            }
        }
    }
    if (!color) {
        return std::nullopt;
    }
    return std::optional<Color>(color);
}

// Each transform goes on the input side of `matrix`. From identity, "translate(10) scale(2)" takes
// (1,0) to (2,0) and then to (12,0). Empty or all-space text returns true with `matrix` untouched.
// A false return can leave earlier transforms of the list already applied.
bool ApplyTransformList(std::string_view text, cairo_matrix_t& matrix) {
    Scanner scan(text);
    scan.skipSpace();
    while (!scan.atEnd()) {
        std::string name;
        while (!scan.atEnd() && IsIdentChar(scan.peek())) {
            name += scan.peek();
            scan.advance();
        }
        scan.skipSpace();
        if (name.empty() || scan.peek() != '(') {
            return false;
        }
        scan.advance();
        std::vector<double> arguments;
        scan.skipSpace();
        // A missing ')' ends with peek() giving '\0', which number() refuses.
        while (scan.peek() != ')') {
            auto value = scan.number();
            // Checked before the push, so a seventh argument refuses the list.
            if (!value || arguments.size() == 6) {
                return false;
            }
            arguments.push_back(*value);
            scan.skipSeparator();
        }
        scan.advance();
        auto transform = TransformOf(name, arguments);
        if (!transform) {
            return false;
        }
        matrix = Multiply(*transform, matrix);
        scan.skipSeparator();
    }
    return true;
}

// Tracks the current point, the start of the subpath and the last control point. A run of numbers
// repeats the last command, and the start of a new subpath, if any, counts only as that command's
// repeat. A string that is empty or only spaces gives an engaged empty list.
std::optional<std::vector<PathStep>> ParsePathData(std::string_view text) {
    Scanner scan(text);
    std::vector<PathStep> steps;
    double x = 0, y = 0, startX = 0, startY = 0;
    // The control point the next smooth curve reflects, and which kind of curve left it.
    double controlX = 0, controlY = 0;
    // Set after every segment: 'C' after C or S, 'Q' after Q or T, and 0 otherwise, so a smooth
    // curve after a line does not reflect.
    char lastCurve = 0;
    char command = 0;
    scan.skipSpace();
    while (!scan.atEnd()) {
        // Any non-number character is taken as a command letter; unknown ones fail in the switch.
        if (!scan.startsNumber()) {
            command = scan.peek();
            scan.advance();
            scan.skipSpace();
        } else if (command == 0 || command == 'Z' || command == 'z') {
            return std::nullopt;  // numbers without a command to repeat
        }
        const bool relative = command >= 'a' && command <= 'z';
        // Recomputed on each repeat, so in "l 1 0 1 0" the second pair counts from where the first
        // ended.
        const double baseX = relative ? x : 0, baseY = relative ? y : 0;
        auto next = [&]() -> std::optional<double> {
            auto value = scan.number();
            scan.skipSeparator();
            return value;
        };
        char curve = 0;
        switch (command) {
            case 'M':
            case 'm':
            case 'L':
            case 'l': {
                auto px = next(), py = next();
                if (!px || !py) {
                    return std::nullopt;
                }
                x = baseX + *px;
                y = baseY + *py;
                const bool move = command == 'M' || command == 'm';
                steps.push_back({move ? PathStep::kMove : PathStep::kLine, 0, 0, 0, 0, x, y});
                if (move) {
                    startX = x;
                    startY = y;
                    // After "M 0 0 5 5" the pair (5,5) is a line; a relative move keeps the
                    // following lines relative.
                    command = relative ? 'l' : 'L';  // pairs after a move are lines
                }
                break;
            }
            case 'H':
            case 'h':
            case 'V':
            case 'v': {
                auto value = next();
                // A segment needs a current point, so drawing before any move is refused.
                if (!value || steps.empty()) {
                    return std::nullopt;
                }
                if (command == 'H' || command == 'h') {
                    x = baseX + *value;
                } else {
                    y = baseY + *value;
                }
                steps.push_back({PathStep::kLine, 0, 0, 0, 0, x, y});
                break;
            }
            case 'C':
            case 'c':
            case 'S':
            case 's': {
                const bool smooth = command == 'S' || command == 's';
                double x1, y1;
                if (smooth) {
                    // The first control point is the previous cubic's second control point
                    // mirrored through the current point: control (4,2) and current point (6,0)
                    // give (8,-2). Without a previous cubic it is the current point.
                    x1 = lastCurve == 'C' ? 2 * x - controlX : x;
                    y1 = lastCurve == 'C' ? 2 * y - controlY : y;
                } else {
                    auto px = next(), py = next();
                    if (!px || !py) {
                        return std::nullopt;
                    }
                    x1 = baseX + *px;
                    y1 = baseY + *py;
                }
                // S reads four numbers here and C reads six in all.
                auto p2x = next(), p2y = next(), px = next(), py = next();
                if (!p2x || !p2y || !px || !py || steps.empty()) {
                    return std::nullopt;
                }
                controlX = baseX + *p2x;
                controlY = baseY + *p2y;
                x = baseX + *px;
                y = baseY + *py;
                steps.push_back({PathStep::kCurve, x1, y1, controlX, controlY, x, y});
                curve = 'C';
                break;
            }
            case 'Q':
            case 'q':
            case 'T':
            case 't': {
                double qx, qy;
                if (command == 'T' || command == 't') {
                    qx = lastCurve == 'Q' ? 2 * x - controlX : x;
                    qy = lastCurve == 'Q' ? 2 * y - controlY : y;
                } else {
                    auto px = next(), py = next();
                    if (!px || !py) {
                        return std::nullopt;
                    }
                    qx = baseX + *px;
                    qy = baseY + *py;
                }
                auto px = next(), py = next();
                if (!px || !py || steps.empty()) {
                    return std::nullopt;
                }
                const double endX = baseX + *px, endY = baseY + *py;
                // Degree elevation puts each cubic control two thirds of the way to the quadratic
                // control. From (0,0), "Q 3 3 6 0" gives controls (2,2) and (4,2) and ends at
                // (6,0).
                steps.push_back({PathStep::kCurve, x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y),
                                 endX + 2.0 / 3 * (qx - endX), endY + 2.0 / 3 * (qy - endY), endX,
                                 endY});
                controlX = qx;
                controlY = qy;
                x = endX;
                y = endY;
                curve = 'Q';
                break;
            }
            case 'Z':
            case 'z':
                if (steps.empty()) {
                    return std::nullopt;
                }
                // The current point returns to the subpath's start, so a relative command after z
                // counts from there.
                steps.push_back({PathStep::kClose});
                x = startX;
                y = startY;
                scan.skipSpace();
                break;
            default:
                // Arcs (A/a) are not plain and are refused here.
                return std::nullopt;  // arcs, and anything that is not a command
        }
        lastCurve = curve;
        // The first step must be a move, so "L 1 1" is refused.
        if (steps.size() == 1 && steps[0].kind != PathStep::kMove) {
            return std::nullopt;
        }
    }
    return steps;
}

// Splits on commas and strips the quotes from quoted names. Unquoted names are one or more
// identifiers with the spaces between them collapsed to one, so "serif, 'Noto  Sans', Times   New
// Roman" gives "serif,Noto  Sans,Times New Roman". An empty part, such as the one a trailing comma
// leaves, refuses the list.
std::optional<std::string> ParseFontFamily(std::string_view text) {
    std::string families;
    std::size_t at = 0;
    while (true) {
        std::size_t comma = text.find(',', at);
        std::string_view part =
            TrimSpace(text.substr(at, comma == std::string_view::npos ? text.npos : comma - at));
        std::string name;
        if (!part.empty() && (part.front() == '"' || part.front() == '\'')) {
            // A quoted name must be non-empty and must contain no quote or backslash. A comma
            // inside quotes splits the name, and the halves then fail this check.
            if (part.size() < 3 || part.back() != part.front() ||
                part.substr(1, part.size() - 2).find_first_of("\"'\\") != std::string_view::npos) {
                return std::nullopt;
            }
            name = part.substr(1, part.size() - 2);
        } else {
            // Identifiers, one space between them however many were written.
            bool space = false;
            for (char c : part) {
                if (IsSpace(c)) {
                    space = true;
                    continue;
                }
                // Every word, not just the first, must start with a letter, '_' or '-': "Font 3D"
                // is refused.
                if (!IsIdentChar(c) || ((name.empty() || space) && !IsIdentStart(c))) {
                    return std::nullopt;
                }
                if (space && !name.empty()) {
                    name += ' ';
                }
                space = false;
                name += c;
            }
            if (name.empty()) {
                return std::nullopt;
            }
        }
        families += (families.empty() ? "" : ",") + name;
        if (comma == std::string_view::npos) {
            return families;
        }
        at = comma + 1;
    }
}

std::optional<ViewBox> ParseViewBox(std::string_view text) {
    Scanner scan(text);
    double values[4];
    scan.skipSpace();
    for (double& value : values) {
        auto number = scan.number();
        if (!number) {
            return std::nullopt;
        }
        value = *number;
        scan.skipSeparator();
    }
    // A view box with zero or negative width or height is refused, while negative min-x and min-y
    // are allowed.
    if (!scan.atEnd() || values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return ViewBox{values[0], values[1], values[2], values[3]};
}

// Reads the optional "defer", then the alignment and fit, case-sensitively; the defaults are
// xMidYMid and meet. Box 0 0 100 50 in a 200x200 viewport gives scales 2 and 4. With meet, scale 2
// and top (200-100)·0.5 = 50; with slice, scale 4 and left (200-400)·0.5 = -100; with none, x is
// scaled by 2 and y by 4 with no offset.
std::optional<cairo_matrix_t> ViewBoxTransform(std::string_view preserveAspectRatio,
                                               const ViewBox& box, double width, double height) {
    std::vector<std::string_view> words;
    std::string_view rest = TrimSpace(preserveAspectRatio);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSpace(rest[end])) {
            ++end;
        }
        words.push_back(rest.substr(0, end));
        rest = TrimSpace(rest.substr(end));
    }
    if (!words.empty() && words.front() == "defer") {
        words.erase(words.begin());
    }
    std::string_view align = words.empty() ? "xMidYMid" : words[0];
    std::string_view fit = words.size() > 1 ? words[1] : "meet";
    // The fit is validated even with "none", so "none slice" is accepted and slice then has no
    // effect.
    if (words.size() > 2 || (fit != "meet" && fit != "slice")) {
        return std::nullopt;
    }
    double scaleX = width / box.width, scaleY = height / box.height;
    double left = 0, top = 0;
    if (align != "none") {
        auto position = [](std::string_view word) -> std::optional<double> {
            if (word == "Min") {
                return 0.0;
            }
            if (word == "Mid") {
                return 0.5;
            }
            if (word == "Max") {
                return 1.0;
            }
            return std::nullopt;
        };
        // The alignment word is exactly 'x', then Min, Mid or Max, then 'Y', then Min, Mid or Max.
        if (align.size() != 8 || align[0] != 'x' || align[4] != 'Y') {
            return std::nullopt;
        }
        auto alignX = position(align.substr(1, 3)), alignY = position(align.substr(5, 3));
        if (!alignX || !alignY) {
            return std::nullopt;
        }
        const double scale = fit == "slice" ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
        scaleX = scaleY = scale;
        left = (width - box.width * scale) * *alignX;
        top = (height - box.height * scale) * *alignY;
    }
    cairo_matrix_t matrix;
    // The box origin is scaled and subtracted so that (min-x, min-y) lands at (left, top).
    cairo_matrix_init(&matrix, scaleX, 0, 0, scaleY, left - box.x * scaleX, top - box.y * scaleY);
    return matrix;
}

}  // namespace engine::svg
