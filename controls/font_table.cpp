/*
 * Creates and holds the thirteen shared fonts from a fixed spec table. Their pixel heights come
 * from the screen's vertical density, which is read once and cached. GetInstance builds the table
 * and its fonts on first call. CreateFonts rebuilds them; after ResetDensity, the next height
 * calculation reads the density again.
 */
#include "controls/font_table.h"

#include "controls/scaling.h"

namespace {

struct FontSpec {
    int points;
    int weight;
    bool underline;
};

// Row i is font number i + 1, giving points, weight (700 bold, 400 regular) and underline.
constexpr FontSpec kFonts[FontTable::kFontCount] = {
    {7, 700, false},  {8, 700, false},  {9, 700, false},  {10, 700, false}, {13, 700, false},
    {15, 700, false}, {6, 400, false},  {7, 400, false},  {8, 400, false},  {9, 400, false},
    {9, 400, true},   {10, 400, false}, {15, 400, false},
};

FontTable* g_instance = nullptr;
int g_fontDpi = 0;  // 0 until read

// When the read fails, 96 is used but not cached, so the next call asks the screen again.
int FontDpi() {
    if (g_fontDpi <= 0) {
        const int dpi = GetScreenCaps(LOGPIXELSY);
        if (dpi <= 0) {
            return 96;
        }
        g_fontDpi = dpi;
    }
    return g_fontDpi;
}

}  // namespace

FontTable* FontTable::GetInstance() {
    if (!g_instance) {
        g_instance = new FontTable();
    }
    return g_instance;
}

void FontTable::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
}

FontTable::FontTable() {
    g_instance = this;
    CreateFonts();
}

FontTable::~FontTable() {
    for (HFONT& font : fonts_) {
        if (font) {
            DeleteObject(font);
            font = nullptr;
        }
    }
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

HFONT FontTable::GetFont(int number) const {
    if (number < 1 || number > kFontCount) {
        return nullptr;
    }
    return fonts_[number - 1];
}

int FontTable::PointSize(int number) {
    return number >= 1 && number <= kFontCount ? kFonts[number - 1].points : 0;
}

int FontTable::Weight(int number) {
    return number >= 1 && number <= kFontCount ? kFonts[number - 1].weight : 0;
}

bool FontTable::Underlined(int number) {
    return number >= 1 && number <= kFontCount && kFonts[number - 1].underline;
}

// Example: 9 pt at 96 dpi gives -864 / 72 = -12, and 7 pt at 192 dpi gives -1344 / 72 = -18 after
// truncation toward zero. The negative height asks for the character height rather than the cell
// height.
int FontTable::HeightFor(int points) {
    return -(FontDpi() * points) / 72;
}

void FontTable::ResetDensity() {
    g_fontDpi = 0;
}

void FontTable::CreateFonts() {
    for (HFONT& font : fonts_) {
        if (font && DeleteObject(font)) {
            font = nullptr;
        }
    }
    for (int i = 0; i < kFontCount; ++i) {
        LOGFONTW logFont{};
        logFont.lfHeight = HeightFor(kFonts[i].points);
        logFont.lfWeight = kFonts[i].weight;
        logFont.lfUnderline = kFonts[i].underline ? 1 : 0;
        logFont.lfCharSet = DEFAULT_CHARSET;
        logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        logFont.lfQuality = CLEARTYPE_QUALITY;
        logFont.lfPitchAndFamily = DEFAULT_PITCH;
        fonts_[i] = CreateFontIndirect(&logFont);
    }
}
