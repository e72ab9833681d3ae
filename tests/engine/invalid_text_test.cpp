// Bytes that are not UTF-8 in a book: whatever reader reads the chapter, the text that reaches
// layout is valid, and the line breaker counts its characters as Pango does (Pango writes its
// break array by its own count: a smaller array is a heap overflow that only valgrind sees,
// since Pango is not built with the sanitizer).

#include <gtest/gtest.h>

#include <glib.h>
#include <pango/pango.h>

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/line_breaker.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"
#include "tools/render/simple_host.h"

namespace {

struct BadBytes {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadBytes& bad, std::ostream* out) {
    *out << bad.name;
}

const std::vector<BadBytes>& Cases() {
    static const std::vector<BadBytes> cases = {
        {"cp1252 quote after ampersand", "&\x92s"},
        {"0xFF after ampersand", "&\xff"},
        {"lone continuation byte", "a\x80z"},
        {"two-byte sequence cut", "\xC3 z"},
        {"three-byte sequence cut", "\xE2\x80 z"},
        {"four-byte lead alone", "\xF0z"},
        {"run of 0xFF", "\xff\xff\xff\xff\xff\xff\xff"},
        {"cut at the very end", "end\xE2\x80"},
    };
    return cases;
}

// Warnings Pango prints while laying out ("Expect corrupted memory" among them). Pango logs
// through the structured writer, which can be set once per process.
int g_pangoWarnings = 0;

GLogWriterOutput CountPangoWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                                    gpointer data) {
    for (gsize i = 0; i < count; ++i) {
        if (std::string_view(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
            std::string_view(static_cast<const char*>(fields[i].value)) == "Pango" &&
            (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))) {
            ++g_pangoWarnings;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

class InvalidTextTest : public testing::TestWithParam<BadBytes> {
protected:
    void SetUp() override {
        static std::once_flag installed;
        std::call_once(installed,
                       [] { g_log_set_writer_func(CountPangoWarnings, nullptr, nullptr); });
        g_pangoWarnings = 0;
    }

    // Chapter bodies: well-formed apart from their bytes, not well-formed (unclosed elements,
    // a bare "&"), and right to left.
    static std::vector<std::string> Bodies(const std::string& bad) {
        return {
            "<p>Before " + bad + " after.</p>",
            "<p>Rock &amp; roll " + bad + " <b>open<p>" + bad + "&" + bad,
            "<p dir=\"rtl\">\u05E9\u05DC\u05D5\u05DD " + bad + " \u05E2\u05D5\u05DC\u05DD</p>",
        };
    }
};

void ExpectCountsAgree(const std::string& text) {
    ASSERT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << text;
    std::vector<std::uint32_t> charByte, charOfByte;
    engine::SplitCharacters(text, charByte, charOfByte);
    EXPECT_EQ(charByte.size() - 1, static_cast<std::size_t>(g_utf8_strlen(
                                       text.data(), static_cast<gssize>(text.size()))));
}

TEST_P(InvalidTextTest, EveryReaderHandsOnValidText) {
    for (const std::string& body : Bodies(GetParam().bytes)) {
        auto dom = engine::Dom::Parse(enginetest::Xhtml(body));
        ASSERT_GT(dom->size(), 0u);
        for (std::uint32_t id = 0; id < dom->size(); ++id) {
            if (dom->node(id).isText) {
                ExpectCountsAgree(std::string(dom->text(id)));
            }
        }
    }
}

TEST_P(InvalidTextTest, BookLaysOutAndPaintsWithoutPangoWarnings) {
    std::vector<enginetest::Chapter> chapters;
    for (const std::string& body : Bodies(GetParam().bytes)) {
        chapters.push_back({"OEBPS/c" + std::to_string(chapters.size() + 1) + ".xhtml", body});
    }
    tqrender::SimpleHost host;
    const std::string url = "file:///books/invalid.epub";
    host.addResource(url, "application/epub+zip", enginetest::BuildBook(chapters));
    ASSERT_TRUE(host.open(url));
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(16);
    renderer->setViewport(480, 800, true);
    int screens = 0;
    do {
        tqrender::BgrSurface surface(480, 800);
        renderer->paint(0, 0, 480, 800, &surface);
        ++screens;
    } while (renderer->nextScreen() && screens < 20);
    EXPECT_GE(screens, 3);
    EXPECT_EQ(g_pangoWarnings, 0);
}

// The line breaker's own guard: a block whose text was not repaired by its reader.
TEST_P(InvalidTextTest, LineBreakerCountsAsPangoOnUnrepairedText) {
    static engine::TextContext context;
    for (bool rtl : {false, true}) {
        engine::ItemLayout item;
        item.fonts.push_back({"serif", 16, false, 400});
        engine::Block block;
        block.text = (rtl ? "\u05E9\u05DC\u05D5\u05DD " : "Plain words ") + GetParam().bytes +
                     " and \u00E9 more words to wrap over several lines " + GetParam().bytes;
        block.width = 120;
        block.rtl = rtl;
        engine::InlineRun run;
        run.end = static_cast<std::uint32_t>(block.text.size());
        block.runs.push_back(run);
        std::vector<engine::BrokenLine> lines;
        std::vector<std::vector<engine::CharBox>> carets;
        engine::BreakBlock(context, item, block, lines, nullptr, &carets);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().endByte, block.text.size());
    }
    EXPECT_EQ(g_pangoWarnings, 0);
}

// A style sheet is outside input too: its generated text reaches layout as valid text.
TEST_P(InvalidTextTest, GeneratedTextFromAStyleSheetIsValid) {
    const tqtest::LaidOutItem item(enginetest::Xhtml("<p>Plain</p>"),
                                   "p::before { content: \"" + GetParam().bytes + " \" }", 480,
                                   800);
    const engine::ItemLayout& layout = item.layout;
    ASSERT_FALSE(layout.blocks.empty());
    for (const engine::Block& block : layout.blocks) {
        ExpectCountsAgree(block.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, InvalidTextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BadBytes>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 name += g_ascii_isalnum(*c) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
