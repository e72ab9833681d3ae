// DrawText: prefix handling, line splitting, word wrapping, ellipses, alignment and the
// DT_CALCRECT measure.

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/text_draw.h"

using namespace gdi_internal;

namespace {

// "&&" is a literal '&'; a single '&' only marks the next character (which we do not underline).
std::wstring StripPrefixes(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                out.push_back(L'&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::wstring> SplitParagraphs(const std::wstring& text, bool singleLine) {
    std::vector<std::wstring> lines;
    if (singleLine) {
        std::wstring line;
        for (wchar_t ch : text) {
            if (ch != L'\r' && ch != L'\n') {
                line.push_back(ch);
            }
        }
        lines.push_back(line);
        return lines;
    }
    std::wstring line;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r' || ch == L'\n') {
            lines.push_back(line);
            line.clear();
            if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            continue;
        }
        line.push_back(ch);
    }
    lines.push_back(line);
    return lines;
}

// Greedy wrap at blanks. A word wider than the line stands alone on its line.
void WrapParagraph(FontFace& face, const std::wstring& paragraph, int width,
                   std::vector<std::wstring>* lines) {
    size_t pos = 0;
    const size_t n = paragraph.size();
    bool first = true;
    while (pos < n || first) {
        first = false;
        // Each line starts at a word (leading blanks of a wrapped line are dropped).
        size_t lineStart = pos;
        size_t lineEnd = pos;  // end of the last word that fits
        int lineWidth = 0;
        size_t cursor = pos;
        while (cursor < n) {
            size_t wordEnd = cursor;
            while (wordEnd < n && paragraph[wordEnd] != L' ') {
                ++wordEnd;
            }
            const int candidate =
                RunWidth(face, std::wstring_view(paragraph).substr(lineStart, wordEnd - lineStart));
            if (lineEnd > lineStart && candidate > width) {
                break;
            }
            lineEnd = wordEnd;
            lineWidth = candidate;
            cursor = wordEnd;
            while (cursor < n && paragraph[cursor] == L' ') {
                ++cursor;
            }
            if (candidate > width) {
                break;  // a lone word wider than the line
            }
        }
        (void)lineWidth;
        lines->push_back(paragraph.substr(lineStart, lineEnd - lineStart));
        pos = cursor;
        while (pos < n && paragraph[pos] == L' ') {
            ++pos;
        }
        if (lineEnd == lineStart && cursor == lineStart) {
            break;  // only blanks were left
        }
    }
}

// Cuts characters off the end until the text plus "..." fits (the ellipsis alone may not).
std::wstring WithEllipsis(FontFace& face, const std::wstring& line, int width) {
    if (RunWidth(face, line) <= width) {
        return line;
    }
    const std::wstring dots = L"...";
    const int dotsWidth = RunWidth(face, dots);
    std::wstring kept = line;
    while (!kept.empty() && RunWidth(face, kept) + dotsWidth > width) {
        kept.pop_back();
    }
    return kept + dots;
}

}  // namespace

int DrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format) {
    auto state = FindDc(dc);
    FontFace* face = state ? FaceOf(*state) : nullptr;
    if (!face || !text || !rect) {
        return 0;
    }
    std::wstring_view source =
        count < 0 ? std::wstring_view(text) : std::wstring_view(text, static_cast<size_t>(count));
    const std::wstring body = (format & DT_NOPREFIX) ? std::wstring(source) : StripPrefixes(source);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const int width = rect->right - rect->left;
    const int lineHeight = face->Metrics().ascent + face->Metrics().descent;

    std::vector<std::wstring> lines;
    if (!body.empty()) {
        for (const std::wstring& paragraph : SplitParagraphs(body, singleLine)) {
            if (!singleLine && (format & DT_WORDBREAK)) {
                WrapParagraph(*face, paragraph, width, &lines);
            } else {
                lines.push_back(paragraph);
            }
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (std::wstring& line : lines) {
            line = WithEllipsis(*face, line, width);
        }
    }
    const int height = static_cast<int>(lines.size()) * lineHeight;

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const std::wstring& line : lines) {
            widest = std::max(widest, RunWidth(*face, line));
        }
        // The measured rectangle is as wide as the widest line: narrower than asked for short
        // text, wider when one word does not fit.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int y = rect->top;
    if (singleLine && (format & DT_VCENTER)) {
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    } else if (singleLine && (format & DT_BOTTOM)) {
        y = rect->bottom - lineHeight;
    }
    RECT clip = state->Clip();
    if (!(format & DT_NOCLIP)) {
        RECT limit = state->DeviceRect(*rect);
        IntersectRect(&clip, &clip, &limit);
    }
    for (const std::wstring& line : lines) {
        const int lineWidth = RunWidth(*face, line);
        int x = rect->left;
        if (format & DT_CENTER) {
            x = rect->left + (width - lineWidth) / 2;
        } else if (format & DT_RIGHT) {
            x = rect->right - lineWidth;
        }
        DrawRun(*state, *face, state->DeviceX(x), state->DeviceY(y), line, clip);
        y += lineHeight;
    }
    return height;
}
