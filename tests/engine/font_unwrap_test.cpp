// Web fonts a book embeds: a TrueType font wrapped as WOFF or WOFF2 is unwrapped into a font
// that shapes to the same glyphs and advances, a damaged one is refused and its text falls
// back to another face with a warning.

#include <gtest/gtest.h>
#include <harfbuzz/hb.h>

#include <string>
#include <vector>

#include "engine/font_unwrap.h"
#include "platform/base/files.h"
#include "tests/engine/web_font_wrap.h"

namespace {

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr std::size_t kLimit = 32u << 20;

struct Shaped {
    std::vector<unsigned> glyphs;
    std::vector<int> advances;
};

Shaped Shape(const std::string& font, const char* text) {
    hb_blob_t* blob = hb_blob_create(font.data(), static_cast<unsigned>(font.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hbFont = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    Shaped shaped;
    for (unsigned i = 0; i < count; ++i) {
        shaped.glyphs.push_back(infos[i].codepoint);
        shaped.advances.push_back(positions[i].x_advance);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return shaped;
}

TEST(FontUnwrapTest, WrappedFontsShapeLikeTheFontTheyWrap) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    const char kText[] = "Quillet reads WOFF: fi, 0123, \xC3\xA9\xC3\xA8!";
    const Shaped expected = Shape(font, kText);
    ASSERT_FALSE(expected.glyphs.empty());
    ASSERT_NE(expected.glyphs[0], 0u);
    // Wrapped and not unwrapped, the shaper finds no glyphs at all: the fault this mends.
    EXPECT_NE(Shape(enginetest::WrapAsWoff(font), kText).glyphs, expected.glyphs);

    for (const std::string& wrapped :
         {enginetest::WrapAsWoff(font), enginetest::WrapAsWoff2(font)}) {
        SCOPED_TRACE(wrapped.substr(0, 4));
        auto plain = engine::UnwrapWebFont(wrapped, kLimit);
        ASSERT_TRUE(plain);
        const Shaped shaped = Shape(*plain, kText);
        EXPECT_EQ(shaped.glyphs, expected.glyphs);
        EXPECT_EQ(shaped.advances, expected.advances);
    }
    // A plain font is handed on as it stands.
    EXPECT_EQ(engine::UnwrapWebFont(font, kLimit), font);
}

TEST(FontUnwrapTest, DamagedWebFontsAreRefused) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    const std::string woff = enginetest::WrapAsWoff(font);
    const std::string woff2 = enginetest::WrapAsWoff2(font);
    std::string corrupt = woff;
    for (std::size_t i = woff.size() / 2; i < woff.size() / 2 + 64; ++i) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    std::string hugeTable = woff;
    hugeTable[44 + 12] = '\x7F';  // the first table's length: far beyond the file
    const std::vector<std::string> cases = {
        woff.substr(0, 30),   // cut inside the header
        woff.substr(0, 200),  // cut inside the tables
        corrupt,              // a compressed table that does not inflate
        hugeTable,            // a table said to unwrap to 2 GB
        woff2.substr(0, woff2.size() / 2),
        "wOF2" + std::string(64, '\0'),
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(engine::UnwrapWebFont(bytes, kLimit)) << bytes.size() << " bytes";
    }
    // Within bounds but beyond the limit a caller sets.
    EXPECT_FALSE(engine::UnwrapWebFont(woff, font.size() / 2));
    EXPECT_FALSE(engine::UnwrapWebFont(woff2, font.size() / 2));
}

}  // namespace
