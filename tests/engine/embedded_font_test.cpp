// Fonts a book embeds: @font-face sources read from the container with either obfuscation
// scheme undone, registered under the book's family name and used for its text; a font whose
// key does not match is a warning, never a load error.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/font_obfuscation.h"
#include "engine/font_recipe.h"
#include "engine/layout_cache.h"
#include "platform/base/files.h"
#include "tests/engine/epub_builder.h"
#include "tests/engine/first_screen.h"
#include "tests/engine/web_font_wrap.h"
#include "tests/support/occurrences.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

// A system font; each test that needs it skips when the file cannot be read.
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kIdentifier[] = " urn:uuid:0C2A2B4E-5D6F-4A1B-9C8D-7E6F5A4B3C2D\n";

// `rules`: more style, before the face of `family`.
std::string Book(const std::string& family, const std::string& algorithm, const std::string& font,
                 const std::string& rules = "") {
    // The @font-face gives `family` to fonts/face.ttf. The paragraph asks for `family` first and
    // serif second, so its text falls back to serif when the face is not usable.
    std::string chapter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
        "<head><title>t</title><style>" +
        rules + "@font-face { font-family: \"" + family +
        "\"; src: url(fonts/face.ttf); } p { font-family: \"" + family +
        "\", serif; }</style></head><body><p>Embedded text in a face of the book's own.</p>"
        "</body></html>";
    std::string encryption =
        "<?xml version=\"1.0\"?><encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:"
        "container\" xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
        "<enc:EncryptionMethod Algorithm=\"" +
        algorithm +
        "\"/><enc:CipherData><enc:CipherReference URI=\"OEBPS/fonts/face.ttf\"/>"
        "</enc:CipherData></enc:EncryptedData></encryption>";
    // uniqueIdentifier points at the dc:identifier holding kIdentifier, the text that the engine's
    // key comes from.
    return enginetest::BuildEpub(
        {.uniqueIdentifier = "bookid",
         .metadata = "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
                     "id=\"bookid\">" +
                     std::string(kIdentifier) +
                     "</dc:identifier><dc:title>Fonts</dc:title></metadata>",
         .manifest = {{"c1", "c1.xhtml", "application/xhtml+xml"},
                      {"f", "fonts/face.ttf", "font/ttf"}},
         .spine = {{"c1"}},
         .files = {{"META-INF/encryption.xml", encryption},
                   {"OEBPS/c1.xhtml", chapter},
                   {"OEBPS/fonts/face.ttf", font}}});
}

struct Result {
    bool opened = false;
    std::vector<std::string> glyphFonts;  // as the layout recorded them
    std::vector<std::string> errors;
};

// Points the layout cache at `cacheFolder`, opens and paints the book's single page, then reads
// every cached layout there to collect the fonts its glyphs used. The previous cache folder is
// restored on both return paths, so later tests find it unchanged.
Result OpenAndLayOut(const std::string& bytes, const std::string& cacheFolder) {
    const std::string previousFolder = engine::LayoutCacheFolder();
    engine::SetLayoutCacheFolder(cacheFolder);
    Result result;
    tqrender::SimpleHost host;
    host.addResource("file:///books/fonts.epub", "application/epub+zip", bytes);
    result.opened = host.open("file:///books/fonts.epub");
    if (!result.opened) {
        engine::SetLayoutCacheFolder(previousFolder);
        return result;
    }
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(300, 400, true);
    EXPECT_EQ(host.document()->getPageCount(), 1.0);
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    // Copied after the paint, so warnings raised while laying out fonts are included.
    result.errors = host.documentErrors;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder)) {
        // A cache file's stem is its key; entries that do not load as layouts are skipped.
        if (auto item = engine::LoadCachedLayout(entry.path().stem().string())) {
            result.glyphFonts.insert(result.glyphFonts.end(), item->glyphFonts.begin(),
                                     item->glyphFonts.end());
        }
    }
    engine::SetLayoutCacheFolder(previousFolder);
    return result;
}

TEST(EmbeddedFontTest, ObfuscatedFontsAreDecodedAndUsed) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    struct Case {
        const char* name;
        std::string algorithm;
        bool obfuscate;
    };
    const std::vector<Case> cases = {
        {"IDPF", engine::kIdpfObfuscation, true},
        {"Adobe", engine::kAdobeObfuscation, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string obfuscated = font;
        ASSERT_TRUE(engine::Deobfuscate(obfuscated, c.algorithm, kIdentifier));
        // The first 1024 bytes must change and everything from byte 1040 on must stay as it was;
        // bytes 1024–1039 are not checked, so either scheme's span passes.
        ASSERT_NE(obfuscated.substr(0, 1024), font.substr(0, 1024));
        EXPECT_EQ(obfuscated.substr(1040), font.substr(1040));
        // A family name no installed font has: only the embedded face can answer to it.
        std::string family = "Quillet Embedded " + std::to_string(++n);
        tqtest::TempFolder folder;
        Result result = OpenAndLayOut(Book(family, c.algorithm, obfuscated), folder.path());
        ASSERT_TRUE(result.opened);
        // The family must show among the fonts the layout recorded, and no W_FONT warning of any
        // kind may be raised.
        EXPECT_TRUE(tqtest::Mentions(result.glyphFonts, family)) << "the text used another font";
        EXPECT_FALSE(tqtest::Mentions(result.errors, "W_FONT"));
    }
}

TEST(EmbeddedFontTest, WebFontsAreUnwrappedAndADamagedOneFallsBackVisibly) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    // A WOFF wrap cut to half its length.
    std::string damaged = enginetest::WrapAsWoff(font);
    damaged.resize(damaged.size() / 2);
    struct Case {
        const char* name;
        std::string bytes;
        bool used;
    };
    const std::vector<Case> cases = {
        {"WOFF", enginetest::WrapAsWoff(font), true},
        {"WOFF2", enginetest::WrapAsWoff2(font), true},
        {"damaged WOFF", damaged, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string obfuscated = c.bytes;
        ASSERT_TRUE(engine::Deobfuscate(obfuscated, engine::kIdpfObfuscation, kIdentifier));
        std::string family = "Quillet Web " + std::to_string(++n);
        tqtest::TempFolder folder;
        Result result =
            OpenAndLayOut(Book(family, engine::kIdpfObfuscation, obfuscated), folder.path());
        ASSERT_TRUE(result.opened);
        EXPECT_EQ(tqtest::Mentions(result.glyphFonts, family), c.used);
        // Even when the face is unusable, the text is still drawn, in the serif fallback.
        EXPECT_FALSE(result.glyphFonts.empty()) << "the text must still be drawn";
        // W_FONT_UNREADABLE is raised exactly when the face goes unused.
        EXPECT_EQ(tqtest::Mentions(result.errors, "W_FONT_UNREADABLE"), !c.used);
    }
}

TEST(EmbeddedFontTest, AFontObfuscatedWithAnotherKeyIsAWarningNotALoadError) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    std::string wrong = font;
    // The IDPF call succeeds with an identifier that is no uuid, unlike the Adobe call in the last
    // test. Undone with this book's own key, these bytes are no font, so the result is only a
    // warning.
    ASSERT_TRUE(engine::Deobfuscate(wrong, engine::kIdpfObfuscation, "urn:uuid:another-book"));
    tqtest::TempFolder folder;
    Result result =
        OpenAndLayOut(Book("Quillet Wrong Key", engine::kIdpfObfuscation, wrong), folder.path());
    ASSERT_TRUE(result.opened);
    EXPECT_FALSE(tqtest::Mentions(result.glyphFonts, "Quillet Wrong Key"));
    EXPECT_TRUE(tqtest::Mentions(result.errors, "W_FONT_UNREADABLE"));

    // Any other encryption stays a load error.
    EXPECT_FALSE(
        OpenAndLayOut(Book("Quillet Locked", "http://www.w3.org/2001/04/xmlenc#aes128-cbc", font),
                      folder.path())
            .opened);
}

// A renderer's font map outlives its book and serves the next one (fonts known from the last
// book): it must still see the faces a later book embeds, as a new map would.
TEST(EmbeddedFontTest, AFontMapKeptFromAnEarlierBookSeesALaterBooksFaces) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    std::string obfuscated = font;
    ASSERT_TRUE(engine::Deobfuscate(obfuscated, engine::kIdpfObfuscation, kIdentifier));
    const std::string book = Book("Quillet Kept Map", engine::kIdpfObfuscation, obfuscated);
    // The same family list without the face: the map learns that it falls back to serif.
    const std::string plain =
        enginetest::BuildBook({{"OEBPS/c1.xhtml",
                                "<p style=\"font-family: 'Quillet Kept Map', serif\">Embedded text "
                                "in a face of the book's own.</p>"}});
    const std::uint64_t previousLimit = engine::LayoutCacheLimit();
    // The limit is changed for this test only and restored after the last paint.
    engine::SetLayoutCacheLimit(0);
    // Held on the heap so that it can be destroyed at a chosen point, after `fresh` has painted.
    auto first = std::make_unique<tqrender::SimpleHost>();
    const std::vector<unsigned char> plainPixels = enginetest::PaintFirstScreen(*first, plain);
    // The face is registered while the first map is in use, and the first map is kept after.
    tqrender::SimpleHost fresh;
    // Painted while `first` and its map still exist.
    const std::vector<unsigned char> freshPixels = enginetest::PaintFirstScreen(fresh, book);
    // Destroying `first` leaves its map to be kept, and `kept` paints next with it.
    first.reset();
    tqrender::SimpleHost kept;
    const std::vector<unsigned char> keptPixels = enginetest::PaintFirstScreen(kept, book);
    engine::SetLayoutCacheLimit(previousLimit);
    // `fresh` must differ from `plain`, proving the face was used, and `kept` must match `fresh`
    // pixel for pixel.
    EXPECT_NE(freshPixels, plainPixels) << "the book's face was not used at all";
    EXPECT_TRUE(keptPixels == freshPixels) << "the kept map missed the book's face";
}

// The pixels of the book's one screen, opened with the layout cache in `cacheFolder`.
std::vector<unsigned char> Screen(const std::string& bytes, const std::string& cacheFolder) {
    // The folder is not restored here; if the open fails, the empty pixels make the caller's check
    // fail.
    engine::SetLayoutCacheFolder(cacheFolder);
    tqrender::SimpleHost host;
    host.addResource("file:///books/fonts.epub", "application/epub+zip", bytes);
    if (!host.open("file:///books/fonts.epub")) {
        return {};
    }
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(300, 400, true);
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    return surface.bytes();
}

// A book opened again paints its own face from the recipe its first paint left, the face taken
// out of the layout cache (where it was kept under its key) into this process's font folder,
// its glyphs those of the first paint.
TEST(EmbeddedFontTest, AReopenPaintsTheBooksOwnFaceFromItsRecipe) {
    if (!platform::FileExists(kFontFile)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    std::string font;
    ASSERT_TRUE(platform::ReadWholeFile(kFontFile, font));
    ASSERT_TRUE(engine::Deobfuscate(font, engine::kIdpfObfuscation, kIdentifier));
    const std::string book = Book("Quillet Recipe Face", engine::kIdpfObfuscation, font);
    // In a process of its own: recipes are written only while no other book's faces are
    // registered, and the tests before registered theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process and exits with 0 only if three things hold: the first
    // paint gave pixels, a font-recipes record naming the family keeps a font, and the reopen
    // paints identical pixels. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            tqtest::TempFolder folder;
            const std::string cache = folder.path() + "/LayoutCache";
            const std::vector<unsigned char> first = Screen(book, cache);
            bool kept = false;
            for (const auto& entry : std::filesystem::directory_iterator(cache)) {
                // Each cache entry is read by its stem as a font-recipes record.
                auto record =
                    engine::LoadCachedRecord(entry.path().stem().string(), engine::kFontRecipesTag);
                // A missing record, or recipes that cannot be read, count as no recipes.
                auto recipes = record ? engine::ReadFontRecipes(*record) : std::nullopt;
                for (const auto& [description, recipe] : recipes.value_or(engine::FontRecipes())) {
                    kept = kept || (description.find("Quillet Recipe Face") != std::string::npos &&
                                    !recipe.keptFont.empty());
                }
            }
            const std::vector<unsigned char> again = Screen(book, cache);
            std::exit(!first.empty() && kept && again == first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// With 60 faces in `rules` and the book's own face after them, 49 is the 50th family declared and
// is used, while 50 is the 51st and is not. Both runs warn W_FONT_FACES_TOO_MANY, and the skipped
// faces are not reported as unreadable.
TEST(EmbeddedFontTest, OnlyTheFirstFiftyFacesAreRegistered) {
    std::string font;
    if (!platform::ReadWholeFile(kFontFile, font)) {
        GTEST_SKIP() << "no " << kFontFile;
    }
    ASSERT_TRUE(engine::Deobfuscate(font, engine::kIdpfObfuscation, kIdentifier));
    // 60 faces of one font, each its own family.
    std::string rules;
    for (int i = 0; i < 60; ++i) {
        rules += "@font-face { font-family: \"Quillet Many " + std::to_string(i) +
                 "\"; src: url(fonts/face.ttf); }";
    }
    for (const auto& [family, used] : {std::pair<const char*, bool>{"Quillet Many 49", true},
                                       std::pair<const char*, bool>{"Quillet Many 50", false}}) {
        SCOPED_TRACE(family);
        tqtest::TempFolder folder;
        Result result =
            OpenAndLayOut(Book(family, engine::kIdpfObfuscation, font, rules), folder.path());
        ASSERT_TRUE(result.opened);
        EXPECT_EQ(tqtest::Mentions(result.glyphFonts, family), used);
        EXPECT_TRUE(tqtest::Mentions(result.errors, "W_FONT_FACES_TOO_MANY"));
        EXPECT_FALSE(tqtest::Mentions(result.errors, "W_FONT_UNREADABLE"));
    }
}

TEST(EmbeddedFontTest, UuidsAreReadInTheirUsualForms) {
    // The urn:uuid form with dashes gives its 16 bytes in order. 32 bare hex digits between spaces
    // are accepted, while an ISBN URN and a too-short uuid are not.
    EXPECT_EQ(engine::UuidBytes("urn:uuid:00112233-4455-6677-8899-AABBCCDDEEFF"),
              std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
    EXPECT_TRUE(engine::UuidBytes(" 00112233445566778899aabbccddeeff "));
    EXPECT_FALSE(engine::UuidBytes("urn:isbn:9780000000000"));
    EXPECT_FALSE(engine::UuidBytes("urn:uuid:0011"));
    std::string bytes = "abc";
    // The Adobe scheme fails on an identifier that yields no uuid bytes, and an unknown algorithm
    // fails too.
    EXPECT_FALSE(engine::Deobfuscate(bytes, engine::kAdobeObfuscation, "urn:isbn:1"));
    EXPECT_FALSE(engine::Deobfuscate(bytes, "http://example.com/other", "x"));
}

}  // namespace
