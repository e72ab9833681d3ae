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

constexpr int kWidth = 960;
constexpr int kMargin = 16;
constexpr int kCell = 180;
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kLabel = RGB(152, 145, 132);

// The ids of every PNG the module holds, in order.
std::vector<UINT> PngIds(const std::string& path) {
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

void Label(HDC dc, const std::wstring& text, RECT area, UINT format, int font) {
    SelectObject(dc, FontTable::GetInstance()->GetFont(font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabel);
    DrawText(dc, text.c_str(), -1, &area, format | DT_NOPREFIX);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tq_contact_sheet OUTPUT.png [GRAPHICS_MODULE]\n");
        return 2;
    }
    platform::ScopedScreen screen(platform::DefaultScreen());
    const std::string modulePath =
        argc == 3 ? argv[2] : platform::WideToUtf8(platform::kGraphicsModuleName);
    g_hGraphicsModule =
        LoadLibraryEx(platform::Utf8ToWide(modulePath).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!g_hGraphicsModule) {
        std::fprintf(stderr, "tq_contact_sheet: cannot load %s\n", modulePath.c_str());
        return 1;
    }
    // The loader also looks beside this program; list the ids from whichever file loaded.
    std::vector<UINT> ids = PngIds(modulePath);
    if (ids.empty()) {
        ids = PngIds(platform::JoinPath(platform::ExecutableFolder(), "TQQuilletGraphics.dll"));
    }

    const int columns = (kWidth - 2 * kMargin) / kCell;
    const int imageRows = (static_cast<int>(ids.size()) + columns - 1) / columns;
    const int fontsTop = kMargin + imageRows * kCell + kMargin;
    const int fontRow = 64;
    const int height = fontsTop + FontTable::kFontCount * fontRow + kMargin;

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP sheet = CreateCompatibleBitmap(dc, kWidth, height);
    HGDIOBJ oldBitmap = SelectObject(dc, sheet);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    FillSolidRect(dc, RECT{0, 0, kWidth, height}, kPaper);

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
            caption += platform::FormatWide(L"  %dx%d", w, h);
        } else {
            caption += L"  (missing)";
        }
        Label(dc, caption, RECT{x, y + kCell - 34, x + kCell, y + kCell}, DT_CENTER | DT_SINGLELINE,
              8);
    }

    static const wchar_t* kSample = L"Library Reader Store \u00C5y \u00E9\u00FC\u00DF 0123456789";
    for (int n = 1; n <= FontTable::kFontCount; ++n) {
        const int y = fontsTop + (n - 1) * fontRow;
        const std::wstring name =
            platform::FormatWide(L"%d: %d pt %s%s", n, FontTable::PointSize(n),
                                 FontTable::Weight(n) >= 700 ? L"bold" : L"regular",
                                 FontTable::Underlined(n) ? L" underlined" : L"");
        Label(dc, name, RECT{kMargin, y, kMargin + 260, y + fontRow}, DT_VCENTER | DT_SINGLELINE,
              8);
        SelectObject(dc, FontTable::GetInstance()->GetFont(n));
        SetTextColor(dc, RGB(0, 0, 0));
        RECT text{kMargin + 270, y, kWidth - kMargin, y + fontRow};
        DrawText(dc, kSample, -1, &text, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    SelectObject(dc, oldFont);
    const bool written = platform::WriteDcPng(dc, argv[1]);
    SelectObject(dc, oldBitmap);
    DeleteObject(sheet);
    DeleteDC(dc);
    FontTable::DeleteInstance();
    FreeLibrary(g_hGraphicsModule);
    if (!written) {
        std::fprintf(stderr, "tq_contact_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu pictures, %d fonts\n", argv[1], ids.size(), FontTable::kFontCount);
    return 0;
}
