// Writes three books of kinds the real corpus does not hold into a folder, for
// `engine_vs_mutool --corpus FOLDER`:
//
//   svg-pages.epub   a fixed-layout book of 50 SVG pages, each of some 250 <text> runs
//   manga.epub       a fixed-layout manga of 100 full-page 1200x1800 JPEG pictures (about 300 KB
//                    each: line art over screentone and grain), one <img> per XHTML page
//   textbook.epub    a textbook of a cover and 12 long chapters, about 1,200 screens: MathML
//                    inline in the text and as display formulas, and a table every few
//                    paragraphs
//
//   unseen_books FOLDER
//
// The content is drawn from a fixed seed, so every run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/jpeg_encoder.h"

namespace {

// The vocabulary for every generated sentence, heading, caption and SVG run. Every entry starts
// with a lowercase ASCII letter, which the capitalising in Sentence relies on.
const char* const kWords[] = {
    "the",      "function", "of",        "a",        "vector",  "space",    "is",         "linear",
    "when",     "its",      "value",     "at",       "every",   "point",    "equals",     "sum",
    "matrix",   "whose",    "columns",   "span",     "image",   "we",       "now",        "show",
    "that",     "kernel",   "trivial",   "theorem",  "follows", "from",     "lemma",      "above",
    "consider", "basis",    "dimension", "finite",   "field",   "scalar",   "product",    "norm",
    "bounded",  "operator", "converges", "sequence", "limit",   "integral", "derivative", "proof"};

// Picks `words` entries from kWords, capitalises the first one and ends with a period. For example
// words=2 can give "Matrix span.", and words=0 gives just ".".
std::string Sentence(std::mt19937& random, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        std::string word = kWords[random() % std::size(kWords)];
        if (i == 0) {
            // This shifts a lowercase ASCII letter to its uppercase form, e.g. 'm' becomes 'M'.
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        text += (i ? " " : "") + word;
    }
    return text + ".";
}

// A package of the given title, fixed-layout or reflowable, with nothing in it yet.
enginetest::Package BookPackage(const std::string& title, bool fixedLayout) {
    // The package's uniqueIdentifier "id" names the dc:identifier element's id attribute below.
    // Fixed layout adds the pre-paginated layout and a spread of none; a reflowable book gets only
    // identifier, title and language.
    enginetest::Package package;
    package.uniqueIdentifier = "id";
    package.metadata =
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">"
        "urn:uuid:" +
        title + "</dc:identifier><dc:title>" + title + "</dc:title><dc:language>en</dc:language>" +
        (fixedLayout ? "<meta property=\"rendition:layout\">pre-paginated</meta>"
                       "<meta property=\"rendition:spread\">none</meta>"
                     : "") +
        "</metadata>";
    return package;
}

// A manifest item that is also the next spine item.
void AddPage(enginetest::Package& package, const std::string& id, const std::string& href,
             const std::string& type) {
    package.manifest.push_back({id, href, type});
    package.spine.push_back({id});
}

// Pads the number to three digits, so Numbered("p", 7, ".svg") gives "p007.svg" and file names
// sort in spine order. snprintf cuts off anything past the 64-byte buffer.
std::string Numbered(const char* prefix, int number, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d%s", prefix, number, suffix);
    return name;
}

// A page of a typeset book drawn as SVG, as a PDF converter writes one: a running head, 42
// lines of text each set as a few positioned runs (some 250 <text> elements), a rule and a
// folio.
std::string SvgPage(std::mt19937& random, int page) {
    // A 600x900 page on an off-white background rect. The running head's chapter is page/10+1, so
    // pages 0 to 9 say "Chapter 1" and page 49 says "Chapter 5".
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"600\" height=\"900\" "
        "viewBox=\"0 0 600 900\"><rect width=\"600\" height=\"900\" fill=\"#fdfcf8\"/>"
        "<text x=\"300\" y=\"40\" font-family=\"serif\" font-size=\"12\" "
        "text-anchor=\"middle\" font-style=\"italic\">Chapter " +
        std::to_string(page / 10 + 1) +
        "</text><line x1=\"50\" y1=\"52\" x2=\"550\" y2=\"52\" "
        "stroke=\"#444\" stroke-width=\"0.5\"/>";
    for (int line = 0; line < 42; ++line) {
        double x = 50;
        const double y = 80 + line * 18.5;
        // Six runs on each of 42 lines give 252 <text> elements; the head and folio bring the page
        // to 254.
        for (int run = 0; run < 6; ++run) {
            const std::string text = Sentence(random, 2);
            // substr drops the period that Sentence appends, so a run reads like a fragment of a
            // line.
            svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" font-family=\"serif\" font-size=\"14\" fill=\"#111\">" +
                   text.substr(0, text.size() - 1) + "</text>";
            // The next run starts 6 units per character of the full sentence, period included.
            // "Matrix span." has 12 characters and moves x on by 72.
            x += 6.0 * static_cast<double>(text.size());
        }
    }
    svg +=
        "<text x=\"300\" y=\"870\" font-family=\"serif\" font-size=\"10\" "
        "text-anchor=\"middle\">" +
        std::to_string(page + 1) + "</text></svg>";
    return svg;
}

std::string SvgPagesBook() {
    // Each book has its own generator and seed, so building one book never changes another's
    // bytes.
    std::mt19937 random(1);
    enginetest::Package package = BookPackage("svg-pages", true);
    for (int page = 0; page < 50; ++page) {
        const std::string name = Numbered("p", page + 1, ".svg");
        // Each SVG file is itself a spine item, with ids p0 to p49 and files p001.svg to p050.svg.
        AddPage(package, "p" + std::to_string(page), name, "image/svg+xml");
        package.files.emplace_back("OEBPS/" + name, SvgPage(random, page));
    }
    return enginetest::BuildEpub(package);
}

// A greyscale manga page in RGB: white paper, panels framed in black, screentone dots, strokes
// of ink and the grain of a scan, so that it packs as a scanned page does.
std::string MangaPage(std::mt19937& random, int width, int height) {
    // One byte per pixel, filled with the paper value 245. The size is multiplied in size_t; the
    // RGB expansion happens only when encoding.
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height, 245);
    // The reference has no bounds check, so every caller keeps its coordinates inside the buffer.
    auto at = [&](int x, int y) -> unsigned char& {
        return grey[static_cast<std::size_t>(y) * width + x];
    };
    // Panels: rows of one to three, each with a tone of its own and some ink.
    int top = 40;
    // Rows of panels are added while more than 200 px remain, each 300 to 699 px high and clipped
    // 40 px above the bottom edge. Each row starts 20 px below the previous one.
    while (top < height - 200) {
        const int panelHeight = 300 + static_cast<int>(random() % 400);
        const int bottom = std::min(height - 40, top + panelHeight);
        const int panels = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < panels; ++p) {
            // The 1120 px between the 40 px margins of a 1200-wide page is shared equally, with 10
            // px taken off each side of an inner boundary. With two panels the first spans 40 to
            // 590 and the second 610 to 1160.
            const int left = 40 + p * (width - 80) / panels + (p ? 10 : 0);
            const int right = 40 + (p + 1) * (width - 80) / panels - (p + 1 < panels ? 10 : 0);
            // Toned panels get 2x2 dots every `tone` pixels, with tone from 6 to 11.
            const int tone = 6 + static_cast<int>(random() % 6);
            const bool toned = random() % 2 == 0;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    // A 4 px black frame is drawn inside the panel's edges.
                    const bool frame =
                        x < left + 4 || x >= right - 4 || y < top + 4 || y >= bottom - 4;
                    if (frame) {
                        at(x, y) = 10;
                    } else if (toned && (x % tone) < 2 && (y % tone) < 2) {
                        at(x, y) = 90;
                    } else {
                        // Untoned areas shade from 230 at the panel's top toward 170 at its
                        // bottom. max(1, ...) keeps the divisor above zero.
                        at(x, y) = static_cast<unsigned char>(230 - 60 * (y - top) /
                                                                        std::max(1, bottom - top));
                    }
                }
            }
            // Strokes of ink across the panel.
            for (int stroke = 0; stroke < 40; ++stroke) {
                double x = left + static_cast<int>(random() % std::max(1, right - left));
                double y = top + static_cast<int>(random() % std::max(1, bottom - top));
                // The starting direction is 0 to 6.27 radians in steps of 0.01.
                const double angle = (random() % 628) / 100.0;
                // Each step is one unit long and turns a further 0.01 rad, so a stroke is a gentle
                // curve of up to 200 steps. It stops 5 px inside the panel edge, which also keeps
                // the x+1 pixel inside the buffer.
                for (int step = 0; step < 200; ++step) {
                    x += std::cos(angle + step * 0.01);
                    y += std::sin(angle + step * 0.01);
                    if (x < left + 5 || x >= right - 5 || y < top + 5 || y >= bottom - 5) {
                        break;
                    }
                    at(static_cast<int>(x), static_cast<int>(y)) = 20;
                    at(static_cast<int>(x) + 1, static_cast<int>(y)) = 20;
                }
            }
        }
        top = bottom + 20;
    }
    // Noise with a mean of 0 and a standard deviation of 2 is added to each pixel as rows are
    // encoded, then clamped to 0 to 255.
    std::normal_distribution<double> grain(0, 2);
    return tqtest::EncodeJpeg(width, height, JCS_RGB, 3, 60, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const int value = std::clamp(static_cast<int>(at(x, y) + grain(random)), 0, 255);
            row[x * 3] = static_cast<unsigned char>(value);
            row[x * 3 + 1] = static_cast<unsigned char>(value);
            // Blue is raised by 4 (at most 255), so the RGB rows are not exactly grey.
            row[x * 3 + 2] = static_cast<unsigned char>(std::min(255, value + 4));
        }
    });
}

std::string MangaBook() {
    std::mt19937 random(2);
    enginetest::Package package = BookPackage("manga", true);
    enginetest::Files& files = package.files;
    // Each JPEG goes into the manifest only, as i0 to i99. Its XHTML page, p0 to p99, is the spine
    // item that shows it.
    for (int page = 0; page < 100; ++page) {
        const std::string picture = Numbered("i", page + 1, ".jpg");
        const std::string xhtml = Numbered("p", page + 1, ".xhtml");
        package.manifest.push_back({"i" + std::to_string(page), "images/" + picture, "image/jpeg"});
        AddPage(package, "p" + std::to_string(page), xhtml, "application/xhtml+xml");
        files.emplace_back("OEBPS/images/" + picture, MangaPage(random, 1200, 1800));
        files.emplace_back(
            "OEBPS/" + xhtml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                std::to_string(page + 1) +
                "</title><meta name=\"viewport\" content=\"width=1200, height=1800\"/>"
                "<style>body{margin:0;padding:0} img{width:100%;height:100%}</style></head>"
                "<body><div><img src=\"images/" +
                picture + "\" alt=\"\"/></div></body></html>");
    }
    return enginetest::BuildEpub(package);
}

// One of a few formulas in MathML, of a dozen elements or so.
std::string Formula(std::mt19937& random, bool display) {
    // Six formula bodies; Formula wraps one, chosen at random, in math, semantics and mrow
    // elements.
    static const char* const kBodies[] = {
        "<mi>x</mi><mo>=</mo><mfrac><mrow><mo>&#x2212;</mo><mi>b</mi><mo>&#xB1;</mo><msqrt>"
        "<msup><mi>b</mi><mn>2</mn></msup><mo>&#x2212;</mo><mn>4</mn><mi>a</mi><mi>c</mi>"
        "</msqrt></mrow><mrow><mn>2</mn><mi>a</mi></mrow></mfrac>",
        "<msup><mi>e</mi><mrow><mi>i</mi><mi>&#x3C0;</mi></mrow></msup><mo>+</mo><mn>1</mn>"
        "<mo>=</mo><mn>0</mn>",
        "<munderover><mo>&#x2211;</mo><mrow><mi>k</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi>"
        "</munderover><msub><mi>a</mi><mi>k</mi></msub><msup><mi>x</mi><mi>k</mi></msup>",
        "<mi>f</mi><mo>(</mo><mi>x</mi><mo>)</mo><mo>=</mo><msubsup><mo>&#x222B;</mo><mn>0</mn>"
        "<mi>x</mi></msubsup><mi>g</mi><mo>(</mo><mi>t</mi><mo>)</mo><mi>d</mi><mi>t</mi>",
        "<mo>&#x2016;</mo><mi>A</mi><mi>v</mi><mo>&#x2016;</mo><mo>&#x2264;</mo><mo>&#x2016;</mo>"
        "<mi>A</mi><mo>&#x2016;</mo><mspace width=\"0.2em\"/><mo>&#x2016;</mo><mi>v</mi>"
        "<mo>&#x2016;</mo>",
        "<msub><mi>&#x3BB;</mi><mi>i</mi></msub><mo>=</mo><mfrac><mrow><msup><mi>v</mi><mi>T</mi>"
        "</msup><mi>A</mi><mi>v</mi></mrow><mrow><msup><mi>v</mi><mi>T</mi></msup><mi>v</mi>"
        "</mrow></mfrac>"};
    // As converters from TeX write them: the source kept in an annotation.
    return std::string("<math xmlns=\"http://www.w3.org/1998/Math/MathML\"") +
           (display ? " display=\"block\"" : "") + "><semantics><mrow>" +
           kBodies[random() % std::size(kBodies)] +
           "</mrow><annotation encoding=\"application/x-tex\">\\frac{a}{b}</annotation>"
           "</semantics></math>";
}

// Five sentences of 6 to 13 words each. With even chance, each sentence is followed by "Then
// <inline formula> holds."
std::string Paragraph(std::mt19937& random) {
    std::string text = "<p>";
    for (int sentence = 0; sentence < 5; ++sentence) {
        text += Sentence(random, 6 + static_cast<int>(random() % 8)) + " ";
        if (random() % 2 == 0) {
            text += "Then " + Formula(random, false) + " holds. ";
        }
    }
    return text + "</p>";
}

// A captioned table with a running number and a four-column header, followed by 4 to 8 rows. Each
// row holds an index, a two-word sentence, an inline formula and a number such as "512.45" or
// "512.7", since the part after the point is not padded.
std::string Table(std::mt19937& random, int number) {
    std::string table = "<table class=\"data\"><caption>Table " + std::to_string(number) + ". " +
                        Sentence(random, 5) +
                        "</caption><thead><tr><th>n</th><th>Term</th><th>Value</th><th>Bound</th>"
                        "</tr></thead><tbody>";
    const int rows = 4 + static_cast<int>(random() % 5);
    for (int row = 0; row < rows; ++row) {
        table += "<tr><td>" + std::to_string(row + 1) + "</td><td>" + Sentence(random, 2) +
                 "</td><td>" + Formula(random, false) + "</td><td>" +
                 std::to_string(random() % 1000) + "." + std::to_string(random() % 100) +
                 "</td></tr>";
    }
    return table + "</tbody></table>";
}

std::string TextbookBook() {
    std::mt19937 random(3);
    // The textbook is reflowable and gets the shared stylesheet as its own manifest item.
    enginetest::Package package = BookPackage("textbook", false);
    package.manifest.push_back({"css", "book.css", "text/css"});
    enginetest::Files& files = package.files;
    // The assignment replaces the package's empty file list with the stylesheet. Later pages are
    // appended after it.
    files = {{"OEBPS/book.css",
              "body{font-family:serif;line-height:1.3} h1{font-size:1.6em} h2{font-size:1.2em}"
              "table.data{border-collapse:collapse;margin:1em auto;font-size:0.9em}"
              "table.data td,table.data th{border:1px solid #888;padding:0.2em 0.4em}"
              "caption{font-style:italic} math[display=block]{display:block;text-align:center;"
              "margin:0.5em 0}"}};
    // A cover page first, as a book has: what mutool draws for one page.
    AddPage(package, "cover", "cover.xhtml", "application/xhtml+xml");
    files.emplace_back("OEBPS/cover.xhtml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Cover</title>"
                       "</head><body><h1>Linear Operators</h1><p>A textbook</p></body></html>");
    // The count runs across the whole book, so table numbers continue from chapter to chapter
    // rather than restarting.
    int tables = 0;
    for (int chapter = 0; chapter < 12; ++chapter) {
        std::string body =
            "<h1>Chapter " + std::to_string(chapter + 1) + ". " + Sentence(random, 3) + "</h1>";
        // Each chapter has 10 sections of 24 paragraphs. After paragraphs 2, 5, ..., 23 comes a
        // display formula (8 per section), and after paragraphs 3, 7, ..., 23 a table (6 per
        // section). That makes 60 tables a chapter and 720 in the book.
        for (int section = 0; section < 10; ++section) {
            body += "<h2>" + std::to_string(chapter + 1) + "." + std::to_string(section + 1) + " " +
                    Sentence(random, 4) + "</h2>";
            for (int paragraph = 0; paragraph < 24; ++paragraph) {
                body += Paragraph(random);
                if (paragraph % 3 == 2) {
                    body += "<p class=\"display\">" + Formula(random, true) + "</p>";
                }
                if (paragraph % 4 == 3) {
                    // Paragraphs 11 and 23 get both; the display formula comes first.
                    body += Table(random, ++tables);
                }
            }
        }
        const std::string name = Numbered("ch", chapter + 1, ".xhtml");
        // The chapters follow the cover in the spine as c0 to c11, in files ch001.xhtml to
        // ch012.xhtml.
        AddPage(package, "c" + std::to_string(chapter), name, "application/xhtml+xml");
        files.emplace_back("OEBPS/" + name,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                               std::to_string(chapter + 1) +
                               "</title><link rel=\"stylesheet\" href=\"book.css\" "
                               "type=\"text/css\"/></head><body>" +
                               body + "</body></html>");
    }
    return enginetest::BuildEpub(package);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the folder, is required; a usage error exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: unseen_books FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error_code form does not throw. A folder that cannot be made shows up as a failed write
    // below.
    std::filesystem::create_directories(folder, error);
    // Output file names paired with the functions that build their bytes, written in this order.
    const std::pair<const char*, std::string (*)()> books[] = {{"svg-pages.epub", SvgPagesBook},
                                                               {"manga.epub", MangaBook},
                                                               {"textbook.epub", TextbookBook}};
    for (const auto& [name, build] : books) {
        const std::string path = (folder / name).string();
        // The whole book is built in memory before anything is written.
        const std::string bytes = build();
        // The first failed write ends the run with 1; books already written stay in the folder.
        if (!platform::WriteFileReplacing(path, bytes, 0644)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        // Sizes are printed in units of 2^20 bytes.
        std::printf("%s: %.1f MB\n", path.c_str(), bytes.size() / 1048576.0);
    }
    return 0;
}
