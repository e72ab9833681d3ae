// Border styles as the cascade reads them and as they are painted: dotted and dashed lines
// with gaps, double lines, shaded inset sides, and tables whose cells share their borders or
// stand their spacing apart.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/style.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

using engine::BorderStyle;
using engine::ComputedStyle;

// The computed style of the first `p` under a `style` attribute of `declarations`.
ComputedStyle StyleOf(const std::string& declarations) {
    auto dom = engine::Dom::Parse("<html><body style=\"color: #112233\"><p style=\"" +
                                  declarations + "\">x</p></body></html>");
    engine::StyleResolver resolver(16, 96, 300);
    resolver.addSheet(&engine::DefaultStyleSheet(), engine::StyleOrigin::Engine);
    ComputedStyle style = resolver.initial();
    for (std::uint32_t id = 0; id < dom->size(); ++id) {
        if (!dom->node(id).isText) {
            style = resolver.compute(*dom, id, style);  // each element is the next's parent
        }
    }
    return style;
}

TEST(BorderStyleTest, TheCascadeReadsWidthsStylesAndColoursPerSide) {
    struct Case {
        const char* declarations;
        const char* expected;  // per side, top right bottom left: width style colour
    };
    // Styles: 0 none, 1 solid, 2 dotted, 3 dashed, 4 double, 5 groove, 6 ridge, 7 inset.
    const Case cases[] = {
        {"border: 2px dotted #ff0000", "2 2 ff0000|2 2 ff0000|2 2 ff0000|2 2 ff0000"},
        {"border-bottom: 1px dashed gray", "0 0 112233|0 0 112233|1 3 808080|0 0 112233"},
        // A style alone draws a medium line in the text's colour.
        {"border-style: double", "3 4 112233|3 4 112233|3 4 112233|3 4 112233"},
        {"border-style: solid dotted none hidden; border-width: 1px 4px",
         "1 1 112233|4 2 112233|0 0 112233|0 0 112233"},
        // A width set before the style is kept; a later shorthand resets what it leaves out.
        {"border-left-width: 5px; border-left-style: groove",
         "0 0 112233|0 0 112233|0 0 112233|5 5 112233"},
        {"border: 6px ridge blue; border-top: inset",
         "3 7 112233|6 6 0000ff|6 6 0000ff|6 6 0000ff"},
        // The colour a border leaves out is the element's final text colour.
        {"border: 1px solid; color: #00ff00", "1 1 00ff00|1 1 00ff00|1 1 00ff00|1 1 00ff00"},
        // A transparent border takes its room and draws nothing.
        {"border: 2px solid red; border-color: transparent",
         "2 1 ff000000|2 1 ff000000|2 1 ff000000|2 1 ff000000"},
        // Ems are of the element's own font; a colour function may have spaces inside.
        {"border-top: 0.25em solid #ff0000; font-size: 24px",
         "6 1 ff0000|0 0 112233|0 0 112233|0 0 112233"},
        {"border-left: 2px solid rgb(255, 0, 0)", "0 0 112233|0 0 112233|0 0 112233|2 1 ff0000"},
        // Values that are not a border's leave the declaration out whole.
        {"border: 2px solid red; border: 1px wavy blue",
         "2 1 ff0000|2 1 ff0000|2 1 ff0000|2 1 ff0000"},
        {"border: 2px solid red; border-top: 1px solid solid",
         "2 1 ff0000|2 1 ff0000|2 1 ff0000|2 1 ff0000"},
    };
    for (const Case& c : cases) {
        const ComputedStyle style = StyleOf(c.declarations);
        std::string got;
        for (int side = 0; side < 4; ++side) {
            char text[32];
            std::snprintf(text, sizeof(text), "%s%g %d %06x", side ? "|" : "", style.border[side],
                          static_cast<int>(style.borderStyle[side]), style.borderColor[side]);
            got += text;
        }
        EXPECT_EQ(got, c.expected) << c.declarations;
    }
}

TEST(BorderStyleTest, TableSettingsAreInheritedByRowsAndCells) {
    auto dom = engine::Dom::Parse(
        "<html><body><table style=\"border-collapse: collapse; border-spacing: 3px 5px; "
        "caption-side: bottom\"><tr><td>x</td></tr></table></body></html>");
    engine::StyleResolver resolver(16, 96, 300);
    resolver.addSheet(&engine::DefaultStyleSheet(), engine::StyleOrigin::Engine);
    ComputedStyle style = resolver.initial();
    for (std::uint32_t id = 0; id < dom->size(); ++id) {
        if (!dom->node(id).isText) {
            style = resolver.compute(*dom, id, style);
        }
    }
    EXPECT_TRUE(style.borderCollapse);
    EXPECT_FLOAT_EQ(style.borderSpacing[0], 3);
    EXPECT_FLOAT_EQ(style.borderSpacing[1], 5);
    EXPECT_TRUE(style.captionBottom);
    const ComputedStyle plain = StyleOf("border-spacing: -1px; caption-side: left");
    EXPECT_FALSE(plain.borderCollapse);
    EXPECT_LT(plain.borderSpacing[0], 0);  // refused: the default stays
    EXPECT_FALSE(plain.captionBottom);
}

// A one-chapter book painted at 300x400.
struct Painted {
    explicit Painted(const std::string& body) : surface(300, 400) {
        const char kUrl[] = "file:///books/borders.epub";
        host.setUserStyleSheet("@page { margin: 0 }");  // columns counted from the screen's edge
        host.addResource(kUrl, "application/epub+zip",
                         enginetest::BuildBook({{"OEBPS/c1.xhtml", body}}));
        opened = host.open(kUrl);
        if (opened) {
            host.renderer()->setFontSize(16);
            host.renderer()->setViewport(300, 400, true);
            host.renderer()->paint(0, 0, 300, 400, &surface);
        }
    }
    bool red(int x, int y) const {
        const unsigned char* p = surface.pixel(x, y);  // B, G, R
        return p[2] > 0xC0 && p[1] < 0x40 && p[0] < 0x40;
    }
    // The first row, from the top, with a red pixel at column x (any column when -1); -1 when
    // none.
    int firstRedRow(int x = -1) const {
        for (int y = 0; y < 400; ++y) {
            for (int at = x < 0 ? 0 : x; at < (x < 0 ? 300 : x + 1); ++at) {
                if (red(at, y)) {
                    return y;
                }
            }
        }
        return -1;
    }
    // Red runs along row y, as a string of '#' and '.' between x0 and x1.
    std::string row(int y, int x0, int x1) const {
        std::string out;
        for (int x = x0; x < x1; ++x) {
            out += red(x, y) ? '#' : '.';
        }
        return out;
    }
    // How many separate red runs cross row y.
    int runs(int y) const {
        int count = 0;
        bool in = false;
        for (int x = 0; x < 300; ++x) {
            count += red(x, y) && !in;
            in = red(x, y);
        }
        return count;
    }
    tqrender::SimpleHost host;
    tqrender::BgrSurface surface;
    bool opened = false;
};

TEST(BorderStyleTest, DottedDashedAndDoubleLinesAreDrawnAsSuch) {
    auto topRow = [](const char* border) {
        Painted page(std::string("<div style=\"margin: 20px; border-top: ") + border +
                     " #ff0000\"><p>x</p></div>");
        EXPECT_TRUE(page.opened);
        const int y = page.firstRedRow();
        if (y < 0) {
            return std::string("none");
        }
        const std::string across = page.row(y, 0, 300);
        return across.substr(across.find('#'), 24);  // from the box's left edge
    };
    // Dots as long as the line is thick, with gaps as long; dashes three times that.
    EXPECT_EQ(topRow("2px dotted"), "##..##..##..##..##..##..");
    EXPECT_EQ(topRow("2px dashed"), "######......######......");
    EXPECT_EQ(topRow("2px solid"), "########################");
    EXPECT_EQ(topRow("2px none"), "none");

    // A double line is two lines with a gap between them; too thin for a gap, it is solid.
    auto column = [](const char* border) {
        Painted page(std::string("<div style=\"margin: 20px; border-top: ") + border +
                     " #ff0000\"><p>x</p></div>");
        const int y = page.firstRedRow();
        std::string out;
        for (int dy = 0; y >= 0 && dy < 8; ++dy) {
            out += page.red(100, y + dy) ? '#' : '.';
        }
        return out;
    };
    EXPECT_EQ(column("6px double"), "##..##..");
    EXPECT_EQ(column("2px double"), "##......");
}

TEST(BorderStyleTest, InsetShadesItsTopAndLeftDarkerThanTheOtherSides) {
    Painted page(
        "<div style=\"margin: 20px; border: 4px inset #808080; height: 50px\"><p>x</p></div>");
    ASSERT_TRUE(page.opened);
    int top = -1;
    for (int y = 0; y < 400 && top < 0; ++y) {
        top = page.surface.pixel(150, y)[0] < 0xF0 ? y : -1;
    }
    ASSERT_GE(top, 0);
    const int topShade = page.surface.pixel(150, top + 1)[0];
    const int leftShade = page.surface.pixel(21, top + 20)[0];
    const int rightShade = page.surface.pixel(300 - 22, top + 20)[0];
    EXPECT_LT(topShade, 0x80);
    EXPECT_LT(leftShade, 0x80);
    EXPECT_GT(rightShade, 0x80);
}

TEST(BorderStyleTest, ARuleIsDrawnAsTheBookStylesIt) {
    struct Case {
        const char* style;
        const char* across;  // red along the rule's first row, from its left end
        const char* down;    // red from that row down, at its left end
    };
    const Case cases[] = {
        {"border: none; border-bottom: 2px dotted #ff0000", "##..##..##..", "##......"},
        {"border: 0; border-top: 1px dashed #ff0000", "###...###...", "#......."},
        {"border: none; border-bottom: 6px double #ff0000", "############", "##..##.."},
        {"border: 0; border-top: 3px solid #ff0000", "############", "###....."},
        // With no border, its height and background are all that shows.
        {"border: 0; height: 4px; background: #ff0000", "############", "####...."},
    };
    for (const Case& c : cases) {
        Painted page(std::string("<p>x</p><hr style=\"") + c.style + "\"/><p>y</p>");
        ASSERT_TRUE(page.opened);
        const int y = page.firstRedRow();
        ASSERT_GE(y, 0) << c.style;
        const std::string across = page.row(y, 0, 300);
        const auto left = static_cast<int>(across.find('#'));
        EXPECT_EQ(across.substr(left, 12), c.across) << c.style;
        std::string down;
        for (int dy = 0; dy < 8; ++dy) {
            down += page.red(left, y + dy) ? '#' : '.';
        }
        EXPECT_EQ(down, c.down) << c.style;
        // Nothing else is drawn across the gap between the paragraphs: only the rule's rows.
        int drawn = 0;
        for (int row = y - 12; row < y + 12; ++row) {
            drawn += page.surface.pixel(100, row)[0] < 0xF0 && !page.red(100, row);
        }
        EXPECT_EQ(drawn, 0) << c.style;
    }
}

TEST(BorderStyleTest, APlainRuleIsAThinTwoToneGreyLineAcrossTheText) {
    Painted page("<p>x</p><hr/><p>y</p>");
    ASSERT_TRUE(page.opened);
    std::vector<int> shades;  // of the rows drawn at x = 150, from the top
    int top = -1;
    for (int y = 0; y < 400; ++y) {
        const unsigned char* p = page.surface.pixel(150, y);
        if (p[0] < 0xF0) {
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey at row " << y;
            shades.push_back(p[0]);
            top = top < 0 ? y : top;
        }
    }
    ASSERT_EQ(shades.size(), 2u);
    EXPECT_LT(shades[0], 0x80);  // inset: the upper edge dark,
    EXPECT_GT(shades[1], 0x80);  // the lower one light
    EXPECT_GT(shades[0], 0x20);
    // It reaches across the text's width.
    int left = 0, right = 299;
    while (left < 300 && page.surface.pixel(left, top)[0] >= 0xF0) {
        ++left;
    }
    while (right >= 0 && page.surface.pixel(right, top)[0] >= 0xF0) {
        --right;
    }
    EXPECT_LT(left, 30);
    EXPECT_GT(right, 270);
}

TEST(BorderStyleTest, CollapsedCellsShareOneLineWhileSeparatedCellsShowTheirSpacing) {
    auto lines = [](const char* table) {
        Painted page(std::string("<table style=\"") + table +
                     "\"><tr><td style=\"border: 1px solid #ff0000\">one</td>"
                     "<td style=\"border: 1px solid #ff0000\">two</td></tr></table>");
        const int y = page.firstRedRow() + 8;  // inside the row, below the top borders
        return page.runs(y);
    };
    EXPECT_EQ(lines("border-collapse: collapse"), 3);  // left, shared middle, right
    EXPECT_EQ(lines(""), 4);                           // the default 2px apart
    EXPECT_EQ(lines("border-spacing: 6px"), 4);
    EXPECT_EQ(lines("border-spacing: 0"), 3);  // meeting edges read as one wider line

    // The wider of two collapsed borders is the one drawn, whichever cell it belongs to.
    Painted wider(
        "<table style=\"border-collapse: collapse\"><tr>"
        "<td style=\"border: 1px solid #ff0000\">one</td>"
        "<td style=\"border: 1px solid #ff0000; border-left: 5px solid #ff0000\">two</td>"
        "</tr></table>");
    const int y = wider.firstRedRow() + 8;
    std::string across = wider.row(y, 0, 300);
    const std::size_t middle = across.find('#', across.find('.'));
    ASSERT_NE(middle, std::string::npos);
    EXPECT_EQ(across.compare(middle, 6, "#####."), 0) << across;
}

}  // namespace
