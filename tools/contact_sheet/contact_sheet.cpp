// Renders every picture of the graphics module and the thirteen fonts of the font table onto
// one PNG, at the default phone screen (192 dpi), so a person can look at them together.
//
//   tq_contact_sheet OUTPUT.png [GRAPHICS_MODULE]
//
// The graphics module defaults to TQQuilletGraphics.dll beside this program.

#include <cstdio>
#include <string>
#include <vector>

#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/image.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/snapshot.h"
#include "platform/resources/module_format.h"
#include "platform/resources/resources.h"

namespace {

// The sheet is 960 pixels wide with 16-pixel margins, so main fits (960 - 32) / 180 = 5 picture
// cells of 180 pixels in a row.
constexpr int kWidth = 960;
constexpr int kMargin = 16;
constexpr int kCell = 180;
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kLabel = RGB(152, 145, 132);

// The ids of every PNG the module holds, in order.
std::vector<UINT> PngIds(const std::string& path) {
    // Returns an empty list when the file cannot be read or does not parse as a module; the parse
    // error text is dropped, and the ids keep the order of the module's entries.
    std::string bytes, error;
    std::vector<UINT> ids;
    std::vector<platform::ModuleEntryView> entries;
    if (platform::ReadWholeFile(path, bytes) && platform::ParseModule(bytes, &entries, &error)) {
        for (const auto& entry : entries) {
            if (entry.type == "PNG") {
                ids.push_back(entry.id);
            }
        }
    }
    return ids;
}

// A checkerboard shows which parts of a picture are transparent.
void Checkerboard(HDC dc, const RECT& area) {
    // Squares are 8 pixels, clipped by the min calls at the right and bottom edges. Parity is
    // counted from the area's own corner, so every board starts light at its top-left: the square
    // at x - left = 8, y - top = 0 gives 1, which is dark.
    for (int y = area.top; y < area.bottom; y += 8) {
        for (int x = area.left; x < area.right; x += 8) {
            const bool dark = ((x - area.left) / 8 + (y - area.top) / 8) % 2 != 0;
            FillSolidRect(
                dc,
                RECT{x, y, std::min<LONG>(x + 8, area.right), std::min<LONG>(y + 8, area.bottom)},
                dark ? RGB(168, 168, 168) : RGB(196, 196, 196));
        }
    }
}

// Selects a font-table font and never restores the previous one; main puts the original font back
// before writing the PNG. DT_NOPREFIX makes an '&' print as itself.
void Label(HDC dc, const std::wstring& text, RECT area, UINT format, int font) {
    SelectObject(dc, FontTable::GetInstance()->GetFont(font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabel);
    DrawText(dc, text.c_str(), -1, &area, format | DT_NOPREFIX);
}

// Strings longer than the 512-character buffer are cut short by LoadString.
std::wstring Text(UINT id) {
    wchar_t buffer[512];
    LoadString(g_hLanguageModule, id, buffer, 512);
    return buffer;
}

// A picture that fails to load simply leaves the area as it was, so a missing id shows as a gap.
void DrawPicture(HDC dc, UINT id, int x, int y) {
    CImage image;
    if (image.LoadFromResource(id, L"PNG", g_hGraphicsModule)) {
        image.DrawAt(dc, x, y);
    }
}

// Each call loads the resource afresh, so asking for both width and height loads the picture
// twice.
int PictureWidth(UINT id) {
    CImage image;
    image.LoadFromResource(id, L"PNG", g_hGraphicsModule);
    return image.GetWidth();
}

int PictureHeight(UINT id) {
    CImage image;
    image.LoadFromResource(id, L"PNG", g_hGraphicsModule);
    return image.GetHeight();
}

// Same as Label, but with the caller's colour instead of the label grey.
void TextAt(HDC dc, const std::wstring& text, RECT area, UINT format, int font, COLORREF colour) {
    SelectObject(dc, FontTable::GetInstance()->GetFont(font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawText(dc, text.c_str(), -1, &area, format | DT_NOPREFIX);
}

// The tab bar as the main frame shows it (480 x 64 at 192 dpi), the first tab selected.
int PaintTabBar(HDC dc, int left, int top) {
    // Four 120-pixel tabs fill the 480-pixel phone width. Each tab has a 1-pixel top line, two
    // vertical gradients of 32 pixels each, a 1-pixel left edge and a black bottom line. Only
    // index 0 gets the darker selected gradients.
    const int w = 120, h = 64;
    const UINT labels[] = {2002, 2003, 2099, 2004};
    const UINT icons[] = {3001, 3002, 3029, 3003};
    for (int i = 0; i < 4; ++i) {
        const int x = left + i * w;
        const bool selected = i == 0;
        FillSolidRect(dc, RECT{x, top, x + w, top + 1}, RGB(57, 73, 47));
        GradientFillRect(dc, RECT{x, top + 1, x + w, top + h / 2},
                         selected ? RGB(90, 133, 58) : RGB(122, 178, 75),
                         selected ? RGB(75, 111, 48) : RGB(95, 142, 59), GRADIENT_FILL_RECT_V);
        GradientFillRect(dc, RECT{x, top + h / 2, x + w, top + h},
                         selected ? RGB(60, 99, 32) : RGB(82, 131, 43),
                         selected ? RGB(46, 80, 23) : RGB(59, 99, 29), GRADIENT_FILL_RECT_V);
        FillSolidRect(dc, RECT{x, top + 1, x + 1, top + h}, RGB(78, 106, 58));
        FillSolidRect(dc, RECT{x, top + h - 1, x + w, top + h}, RGB(1, 1, 1));
        // The icon is centred, then raised 10 pixels to leave room for the label; a 40-pixel icon
        // lands at (64 - 40) / 2 - 10 = 2 pixels below the top.
        DrawPicture(dc, icons[i], x + (w - PictureWidth(icons[i])) / 2,
                    top + (h - PictureHeight(icons[i])) / 2 - 10);
        TextAt(dc, Text(labels[i]), RECT{x, top, x + w, top + h - 4},
               DT_CENTER | DT_BOTTOM | DT_SINGLELINE, 7, RGB(255, 255, 255));
    }
    // The height is returned so PaintInUse can stack the next piece under this one.
    return h;
}

// The library's sort selector, the first segment selected.
int PaintSegments(HDC dc, int left, int top) {
    // The band is 20 pixels taller than the segment picture 3010; a 44-pixel segment gives a
    // 64-pixel band.
    const int segmentWidth = PictureWidth(3010), segmentHeight = PictureHeight(3010);
    const int h = segmentHeight + 20;
    // The gradient fills the band first; the three 1-pixel lines then draw over its bottom three
    // rows.
    GradientFillRect(dc, RECT{left, top, left + 480, top + h}, RGB(225, 223, 212),
                     RGB(173, 170, 166), GRADIENT_FILL_RECT_V);
    FillSolidRect(dc, RECT{left, top + h - 3, left + 480, top + h - 2}, RGB(160, 157, 156));
    FillSolidRect(dc, RECT{left, top + h - 2, left + 480, top + h - 1}, RGB(185, 185, 185));
    FillSolidRect(dc, RECT{left, top + h - 1, left + 480, top + h}, RGB(236, 236, 236));
    // Each pair is {unselected, selected}, indexed by selected ? 1 : 0.
    const UINT images[3][2] = {{3004, 3005}, {3006, 3007}, {3008, 3010}};
    // Centres the three segments in 480 pixels: 150-pixel segments give an offset of (480 - 450) /
    // 2 = 15.
    const int offset = (480 - 3 * segmentWidth) / 2;
    for (int i = 0; i < 3; ++i) {
        const bool selected = i == 0;
        const RECT r{left + offset + i * segmentWidth, top + (h - segmentHeight) / 2,
                     left + offset + (i + 1) * segmentWidth,
                     top + (h - segmentHeight) / 2 + segmentHeight};
        DrawPicture(dc, images[i][selected ? 1 : 0], r.left, r.top);
        // The segment labels are the consecutive string ids 2005, 2006 and 2007.
        TextAt(dc, Text(2005 + i), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 7,
               selected ? RGB(255, 255, 255) : RGB(89, 85, 85));
    }
    return h;
}

// A framed button: the border colour, the fill inset by one pixel, the four corners.
void PaintButton(HDC dc, const RECT& r, COLORREF fill, bool altCorners) {
    // The whole rectangle is filled with the border colour, and the fill then covers all of it
    // except a 1-pixel edge. The corners are four consecutive ids starting at first: top-left,
    // top-right, bottom-left, bottom-right. altCorners switches from the set at 3012 to the set at
    // 3032.
    FillSolidRect(dc, r, RGB(209, 205, 193));
    FillSolidRect(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, fill);
    const UINT first = altCorners ? 3032 : 3012;
    DrawPicture(dc, first, r.left, r.top);
    DrawPicture(dc, first + 1, r.right - PictureWidth(first + 1), r.top);
    DrawPicture(dc, first + 2, r.left, r.bottom - PictureHeight(first + 2));
    DrawPicture(dc, first + 3, r.right - PictureWidth(first + 3),
                r.bottom - PictureHeight(first + 3));
}

// Settings-style buttons on the panel colour.
int PaintButtons(HDC dc, int left, int top) {
    // Four 60-pixel buttons on a 62-pixel pitch start 4 pixels down and end at 252 of the 264;
    // main's height sum counts this 264.
    const int h = 4 * 62 + 16;
    FillSolidRect(dc, RECT{left, top, left + 480, top + h}, RGB(238, 234, 228));
    int y = top + 4;
    // The lambda captures y by reference and moves it down 62 pixels per call, so buttons appear
    // in the order they are called.
    auto button = [&](UINT label, UINT image, const std::wstring& value) {
        const RECT r{left + 4, y, left + 476, y + 60};
        PaintButton(dc, r, RGB(255, 255, 255), false);
        TextAt(dc, Text(label), RECT{r.left + 10, r.top + 10, r.right - 10, r.bottom - 10},
               DT_VCENTER | DT_SINGLELINE, 9, RGB(0, 0, 0));
        // An image id of 0 means no picture is drawn at the right; a non-empty value is
        // right-aligned between x + 240 and the picture's left side.
        if (image) {
            DrawPicture(dc, image, r.right - 10 - PictureWidth(image),
                        r.top + (60 - PictureHeight(image)) / 2);
        }
        if (!value.empty()) {
            TextAt(
                dc, value,
                RECT{r.left + 240, r.top + 10, r.right - 14 - PictureWidth(image), r.bottom - 10},
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 7, RGB(170, 130, 103));
        }
        y += 62;
    };
    button(2026, 0, L"");
    button(2028, 3025, Text(2051));
    button(2037, 3027, L"");
    button(2040, 3025, L"");
    return h;
}

// A library row: framed cover placeholder, title, author, kind, state pill, chevron, badge.
int PaintLibraryRow(HDC dc, int left, int top) {
    // The row is 140 pixels with the cover vertically centred. Order matters: 3024 is drawn first,
    // then the frame 3019 over it, then 3040 at the cover's bottom centre, each later picture
    // covering the earlier ones.
    const int h = 140;
    FillSolidRect(dc, RECT{left, top, left + 480, top + h}, RGB(255, 255, 255));
    const int coverW = PictureWidth(3019), coverH = PictureHeight(3019);
    const int y0 = top + (h - coverH) / 2;
    DrawPicture(dc, 3024, left + 4 + (coverW - PictureWidth(3024)) / 2,
                y0 + (coverH - PictureHeight(3024)) / 2);
    DrawPicture(dc, 3019, left + 4, y0);
    DrawPicture(dc, 3040, left + 4 + (coverW - PictureWidth(3040)) / 2,
                y0 + coverH - PictureHeight(3040));
    // Text starts 8 pixels right of the cover, which itself sits 4 pixels in.
    const int textLeft = left + 12 + coverW;
    TextAt(dc, L"The Quiet Orchard: A Year Among the Apple Trees",
           RECT{textLeft, y0, left + 440, y0 + 56}, DT_WORDBREAK, 9, RGB(0, 0, 0));
    TextAt(dc, Text(2025) + L"Maren Holt", RECT{textLeft, y0 + 56, left + 440, y0 + 80},
           DT_SINGLELINE, 8, RGB(140, 140, 140));
    TextAt(dc, Text(2021), RECT{textLeft, y0 + 80, left + 440, y0 + 100}, DT_SINGLELINE, 7,
           RGB(180, 180, 180));
    const int pillH = PictureHeight(3018), pillW = PictureWidth(3018);
    // The pill sits at the text's left edge, 4 pixels above the row's bottom, with its label
    // centred inside it.
    const RECT pill{textLeft, top + h - pillH - 4, textLeft + pillW, top + h - 4};
    DrawPicture(dc, 3018, pill.left, pill.top);
    TextAt(dc, Text(2105), pill, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 7, RGB(232, 232, 232));
    DrawPicture(dc, 3016, left + 480 - 10 - PictureWidth(3016),
                top + (h - PictureHeight(3016)) / 2);
    FillSolidRect(dc, RECT{left, top + h - 1, left + 480, top + h}, RGB(232, 233, 232));
    return h;
}

// The status band with the first spinner frame.
int PaintBusyBand(HDC dc, int left, int top) {
    // The band is 30 pixels high. The spinner is drawn only if strip 3023 loads; otherwise the
    // text starts 10 pixels in.
    const int h = 30;
    FillSolidRect(dc, RECT{left, top, left + 480, top + h}, RGB(0, 0, 0));
    CImage strip;
    int textLeft = left + 10;
    if (strip.LoadFromResource(3023, L"PNG", g_hGraphicsModule)) {
        const int s = strip.GetHeight();
        const double dpiX = strip.GetInfo().Xdpi, dpiY = strip.GetInfo().Ydpi;
        // The source covers a square the strip's height from its left edge, converted through the
        // image's own x and y dpi; s = 24 at 96 dpi gives 635 by 635.
        const RECT source{0, 0, static_cast<LONG>(s * 2540 / dpiX),
                          static_cast<LONG>(s * 2540 / dpiY)};
        const RECT dest{left + 10, top + (h - s) / 2, left + 10 + s, top + (h - s) / 2 + s};
        strip.Draw(dc, &dest, &source);
        textLeft += s + 10;
    }
    TextAt(dc, Text(2020), RECT{textLeft, top, left + 480, top + h}, DT_VCENTER | DT_SINGLELINE, 7,
           RGB(255, 255, 255));
    return h;
}

// Everything above, stacked in a phone-wide column; returns the height used.
int PaintInUse(HDC dc, int left, int top) {
    // The pieces stack as tab bar 64, segments, row 140, band 30 plus an 8-pixel gap, and buttons
    // 264. main reserves 64 + 64 + 140 + 38 + 264, so that sum must change with any of these
    // heights.
    int y = top;
    y += PaintTabBar(dc, left, y);
    y += PaintSegments(dc, left, y);
    y += PaintLibraryRow(dc, left, y);
    y += PaintBusyBand(dc, left, y) + 8;
    y += PaintButtons(dc, left, y);
    return y - top;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, apart from the exit code 1 used for load and write
    // failures.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tq_contact_sheet OUTPUT.png [GRAPHICS_MODULE]\n");
        return 2;
    }
    platform::ScopedScreen screen(platform::DefaultScreen());
    const std::string modulePath =
        argc == 3 ? argv[2] : platform::WideToUtf8(platform::kGraphicsModuleName);
    // Loaded as a data file, so only its resources are read and none of its code runs.
    g_hGraphicsModule =
        LoadLibraryEx(platform::Utf8ToWide(modulePath).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!g_hGraphicsModule) {
        std::fprintf(stderr, "tq_contact_sheet: cannot load %s\n", modulePath.c_str());
        return 1;
    }
    // The language module is optional here: only a successful load is freed at the end.
    g_hLanguageModule = LoadLibraryEx(L"TQQuillet.0409.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The loader also looks beside this program; list the ids from whichever file loaded.
    std::vector<UINT> ids = PngIds(modulePath);
    // An empty list from the given path falls back to the copy beside the executable, matching
    // where the loader may have found the module.
    if (ids.empty()) {
        ids = PngIds(platform::JoinPath(platform::ExecutableFolder(), "TQQuilletGraphics.dll"));
    }

    // Rows round up: 23 pictures give (23 + 4) / 5 = 5 rows, and fontsTop becomes 16 + 900 + 16 =
    // 932.
    const int columns = (kWidth - 2 * kMargin) / kCell;
    const int imageRows = (static_cast<int>(ids.size()) + columns - 1) / columns;
    const int fontsTop = kMargin + imageRows * kCell + kMargin;
    const int fontRow = 64;
    // Each font gets one 64-pixel row below the pictures, then a margin before the in-use column.
    const int inUseTop = fontsTop + FontTable::kFontCount * fontRow + kMargin;
    const int inUseHeight = 64 + 64 + 140 + 38 + 264;
    const int height = inUseTop + inUseHeight + kMargin;

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP sheet = CreateCompatibleBitmap(dc, kWidth, height);
    // The original bitmap and font are saved so they can be selected back before the sheet and DC
    // are deleted.
    HGDIOBJ oldBitmap = SelectObject(dc, sheet);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    FillSolidRect(dc, RECT{0, 0, kWidth, height}, kPaper);

    // Cell i goes to column i % 5, row i / 5; i = 7 gives x = 376, y = 196. The picture box is
    // inset 4 pixels and leaves 36 pixels at the bottom for the caption.
    for (size_t i = 0; i < ids.size(); ++i) {
        const int x = kMargin + static_cast<int>(i % columns) * kCell;
        const int y = kMargin + static_cast<int>(i / columns) * kCell;
        const RECT box{x + 4, y + 4, x + kCell - 4, y + kCell - 36};
        Checkerboard(dc, box);
        CImage image;
        std::wstring caption = platform::FormatWide(L"%u", ids[i]);
        if (image.LoadFromResource(ids[i], L"PNG", g_hGraphicsModule)) {
            const int w = image.GetWidth(), h = image.GetHeight();
            const int bw = box.right - box.left, bh = box.bottom - box.top;
            // A picture that fits the 172 by 140 box is centred at its natural size.
            if (w <= bw && h <= bh) {
                image.DrawAt(dc, box.left + (bw - w) / 2, box.top + (bh - h) / 2);
            } else {
                // Too big for the cell: shown scaled down, keeping its proportions.
                const double scale =
                    std::min(static_cast<double>(bw) / w, static_cast<double>(bh) / h);
                const int sw = static_cast<int>(w * scale), sh = static_cast<int>(h * scale);
                const RECT dest{box.left + (bw - sw) / 2, box.top + (bh - sh) / 2,
                                box.left + (bw - sw) / 2 + sw, box.top + (bh - sh) / 2 + sh};
                image.Draw(dc, &dest, nullptr);
            }
            // The caption gives the natural size, even when the picture was drawn scaled.
            caption += platform::FormatWide(L"  %dx%d", w, h);
        } else {
            caption += L"  (missing)";
        }
        Label(dc, caption, RECT{x, y + kCell - 34, x + kCell, y + kCell}, DT_CENTER | DT_SINGLELINE,
              8);
    }

    // Accented letters and digits show each font's coverage beyond plain ASCII.
    static const wchar_t* kSample = L"Library Reader Store \u00C5y \u00E9\u00FC\u00DF 0123456789";
    for (int n = 1; n <= FontTable::kFontCount; ++n) {
        const int y = fontsTop + (n - 1) * fontRow;
        // Weights of 700 and above are labelled bold.
        const std::wstring name =
            platform::FormatWide(L"%d: %d pt %s%s", n, FontTable::PointSize(n),
                                 FontTable::Weight(n) >= 700 ? L"bold" : L"regular",
                                 FontTable::Underlined(n) ? L" underlined" : L"");
        Label(dc, name, RECT{kMargin, y, kMargin + 260, y + fontRow}, DT_VCENTER | DT_SINGLELINE,
              8);
        SelectObject(dc, FontTable::GetInstance()->GetFont(n));
        SetTextColor(dc, RGB(0, 0, 0));
        RECT text{kMargin + 270, y, kWidth - kMargin, y + fontRow};
        // DT_END_ELLIPSIS cuts samples too wide for the column with an ellipsis instead of
        // overrunning the margin.
        DrawText(dc, kSample, -1, &text, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    // The pictures in use, painted as the screens paint them.
    Label(dc, L"In use (480 pixels wide)", RECT{kMargin, inUseTop, kMargin + 200, inUseTop + 200},
          DT_WORDBREAK, 8);
    // The 480-pixel column is right-aligned at x = 960 - 16 - 480 = 464, beside its label.
    PaintInUse(dc, kWidth - kMargin - 480, inUseTop);

    SelectObject(dc, oldFont);
    // The PNG is read while the sheet is still selected into the DC; only afterwards is the old
    // bitmap put back, so the sheet can be deleted.
    const bool written = platform::WriteDcPng(dc, argv[1]);
    SelectObject(dc, oldBitmap);
    DeleteObject(sheet);
    DeleteDC(dc);
    // The font table's fonts are released before the modules go, on both the success and failure
    // paths.
    FontTable::DeleteInstance();
    FreeLibrary(g_hGraphicsModule);
    if (g_hLanguageModule) {
        FreeLibrary(g_hLanguageModule);
    }
    // Cleanup has already run, so a failed write reports and exits without leaking GDI objects or
    // modules.
    if (!written) {
        std::fprintf(stderr, "tq_contact_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu pictures, %d fonts\n", argv[1], ids.size(), FontTable::kFontCount);
    return 0;
}
