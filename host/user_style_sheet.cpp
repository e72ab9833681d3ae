/*
 * Rebuilds the user style sheet from the current line spacing, font and margins settings and the
 * theme stored directly under the Themes key. Each setting is mapped to a CSS value through a
 * small table, and the results become text fragments. The fragments are combined into up to four
 * rules: @page, body, p and a. The old sheet is deleted first, and each rule is then appended to
 * the file on its own, so the file holds only rules from this run. The folder is reported to the
 * caller only when some rule was written.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/platform_utils_module.h"
#include "foundation/trace_log.h"
#include "host/reader_settings.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/paths.h"

namespace {

// Settings that produce no sheet.
constexpr int kDefaultLineSpacing = 1;
constexpr int kDefaultFont = 8;
constexpr int kDefaultMargins = 2;

// Page margin in points; 0 for none.
int PageMarginFor(int margins) {
    switch (margins) {
        case 1:
            return 20;
        case 3:
            return 60;
        case 4:
            return 80;
        case 5:
            return 100;
        default:
            return 0;
    }
}

// Line height in percent; 0 for none.
int LineHeightFor(int lineSpacing) {
    switch (lineSpacing) {
        case 0:
            return 80;
        case 2:
            return 120;
        case 3:
            return 180;
        default:
            return 0;
    }
}

// Helvetica (3) is in the table but never reaches the sheet, like 4 and 8.
const char* FontNameFor(int font) {
    switch (font) {
        case 0:
            return "Arial";
        case 1:
            return "Courier";
        case 2:
            return "Georgia";
        case 5:
            return "TimesNewRoman";
        case 6:
            return "Trebuchet";
        case 7:
            return "Verdana";
        default:
            return nullptr;
    }
}

// " ... #RRGGBB;" from a 0x00RRGGBB colour.
std::string ColourPart(const char* format, DWORD colour) {
    return platform::FormatNarrow(format, static_cast<int>((colour >> 16) & 0xFF),
                                  static_cast<int>((colour >> 8) & 0xFF),
                                  static_cast<int>(colour & 0xFF));
}

}  // namespace

// Mode "a+" creates the file when it is missing and puts every write at its end. Successive calls
// therefore build the sheet rule by rule.
void ReaderSettings::AppendToFile(const char* path, const char* rule) {
    std::FILE* file = std::fopen(path, "a+");
    if (!file) {
        return;
    }
    std::fwrite(rule, 1, std::strlen(rule), file);
    std::fclose(file);
}

// With margins 3, font 0, line spacing 1 and no theme, the sheet gets "@page { margin: 60pt  60pt
// 60pt  60pt; }", then body, p and a rules, each holding only the Arial font-family part.
bool ReaderSettings::WriteUserStyleSheet(std::string& folder) {
    const int lineSpacing = GetLineSpacing();
    const int font = GetFont();
    const int margins = GetMargins();
    Theme theme;
    // An empty name reads the theme stored directly under the Themes key, not a named subkey.
    const bool themePresent = LoadTheme(theme, L"");
    if (lineSpacing == kDefaultLineSpacing && font == kDefaultFont && margins == kDefaultMargins &&
        !themePresent) {
        return false;
    }

    const int pageMargin = PageMarginFor(margins);
    const int lineHeight = LineHeightFor(lineSpacing);
    const char* fontName = FontNameFor(font);

    const std::string books = BooksFolderPath();
    if (books.empty()) {
        traceLog << "ReaderSettings::WriteUserStyleSheet() no path for the sheet in the data home";
        traceLog.endLine();
        return false;  // no place for the sheet: the host's folder is cleared instead
    }
    const std::string path = platform::JoinPath(books, "userStyle.css");
    // The old sheet is deleted before any rule is built. So a non-default setting that maps to
    // nothing, such as font 3 with everything else at its default, leaves no sheet at all and
    // returns false.
    platform::DeleteFile(path);

    const std::string fontPart =
        fontName ? platform::FormatNarrow(
                       " font-family: %s; font-style: normal; font-weight: normal;", fontName)
                 : std::string();
    // With PageColour 0x00336699 the split bytes 0x33, 0x66 and 0x99 print as "#336699".
    const std::string backgroundPart =
        themePresent ? ColourPart(" background-color: #%02X%02X%02X;", theme.PageColour)
                     : std::string();
    // The text colour is used twice: in body, and again in a, so links get the theme's text colour
    // too.
    const std::string colourPart =
        themePresent ? ColourPart(" color: #%02X%02X%02X;", theme.TextColour) : std::string();
    const std::string lineHeightPart =
        lineHeight ? platform::FormatNarrow(" line-height:%d%%;", lineHeight) : std::string();

    bool wrote = false;
    // Any rule that is appended sets wrote, even when the file could not be opened. The return
    // value therefore reports rules produced, not bytes written.
    auto append = [&](const std::string& rule) {
        AppendToFile(path.c_str(), rule.c_str());
        wrote = true;
    };
    if (pageMargin) {
        append(platform::FormatNarrow("@page { margin: %dpt  %dpt  %dpt  %dpt; }", pageMargin,
                                      pageMargin, pageMargin, pageMargin));
    }
    if (const std::string body = fontPart + backgroundPart + colourPart; !body.empty()) {
        append(platform::FormatNarrow("body { %s }", body.c_str()));
    }
    if (const std::string paragraph = fontPart + lineHeightPart; !paragraph.empty()) {
        append(platform::FormatNarrow("p { %s }", paragraph.c_str()));
    }
    if (const std::string link = fontPart + colourPart; !link.empty()) {
        append(platform::FormatNarrow("a { %s }", link.c_str()));
    }
    if (wrote) {
        // The folder keeps its trailing '/'. If the path had no '/', npos + 1 would wrap to 0 and
        // give an empty string.
        folder = path.substr(0, path.rfind('/') + 1);
    }
    return wrote;
}
