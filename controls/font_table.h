#pragma once

// The thirteen fonts every custom-drawn control uses, numbered 1 to 13, sized for the
// vertical screen density:
//   1-6   7, 8, 9, 10, 13, 15 pt bold
//   7-10  6, 7, 8, 9 pt regular
//   11    9 pt regular underlined
//   12-13 10, 15 pt regular
// Heights are -(dpi * points) / 72 pixels, truncated toward zero, on every device.

#include "foundation/single_instance.h"
#include "platform/gdi/gdi.h"

class FontTable : public CSingleInstance {
public:
    static constexpr int kFontCount = 13;

    // The table, created on first use.
    static FontTable* GetInstance();
    // Deletes the table (program shutdown); a later GetInstance creates a new one.
    static void DeleteInstance();

    ~FontTable() override;

    // The font of number 1-13 (null for other numbers or a font that could not be created).
    // Callers never delete it.
    HFONT GetFont(int number) const;
    // Deletes the fonts held and creates all thirteen again.
    void CreateFonts();

    // The point size, weight and underline of font `number` (1-13).
    static int PointSize(int number);
    static int Weight(int number);
    static bool Underlined(int number);
    // The pixel height (negative) of `points` at the density read for fonts.
    static int HeightFor(int points);
    // Forgets the density read so far (tests that change the screen).
    static void ResetDensity();

private:
    FontTable();
    HFONT fonts_[kFontCount] = {};
};
