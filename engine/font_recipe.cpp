/*
 * Captures a Cairo FreeType font that Pango loaded as a FontRecipe, and later remakes it straight
 * from its file. RecipeOf copies the kept values of the face's fontconfig pattern, skipping the
 * elements that only name or match, together with the scaled font's matrices, its options and the
 * file's size and time. WriteFontRecipes and ReadFontRecipes turn a map of recipes into one byte
 * record and back through WriteRecipe and ReadRecipe, which must keep the same field order.
 * CookFont rebuilds the pattern with PatternOf, pointing FC_FILE at the file found now. It makes
 * the font only when that file still matches its stamp, or when the kept font is found.
 */
#include "engine/font_recipe.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/embedded_fonts.h"
#include "engine/record_bytes.h"

namespace engine {

namespace {

// Values of the types a recipe keeps: Cairo reads the face's file, index and rendering choices
// (numbers, text and booleans); the character and language sets only serve matching.
bool Kept(FcType type) {
    // Integers and booleans travel in the double `number` beside doubles. RecipeOf drops values of
    // any other type, and ReadRecipe fails on them.
    return type == FcTypeInteger || type == FcTypeDouble || type == FcTypeString ||
           type == FcTypeBool || type == FcTypeMatrix;
}

// Elements that only name the face or serve matching, left out: a book's recipes are read in a
// fresh process, where every allocation costs.
bool NamesOnly(std::string_view object) {
    // A linear search over eighteen names, run for each pattern element while a recipe is taken.
    static constexpr std::string_view kNames[] = {
        FC_FAMILY,       FC_FAMILYLANG, FC_STYLE,      FC_STYLELANG,     FC_FULLNAME,
        FC_FULLNAMELANG, FC_FOUNDRY,    FC_CAPABILITY, FC_FONTFORMAT,    FC_POSTSCRIPT_NAME,
        FC_FONTVERSION,  FC_DECORATIVE, FC_ORDER,      FC_FONT_HAS_HINT, FC_NAMELANG,
        FC_PRGNAME,      FC_LANG,       FC_CHARSET,
    };
    return std::find(std::begin(kNames), std::end(kNames), object) != std::end(kNames);
}

// The file's size and its modification time to the nanosecond; a recipe for a file outside the
// kept fonts is trusted only while all three still match.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
};

std::optional<FileStamp> StampOf(const std::string& file) {
    struct stat info {};
    // Nullopt for a missing path and for anything that is not a regular file, such as a directory.
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec};
}

void CopyMatrix(const cairo_matrix_t& from, double* to) {
    // Stored in the order xx, yx, xy, yy, x0, y0, the same order cairo_matrix_init takes in
    // MatrixOf, so a matrix comes back unchanged.
    const double values[6] = {from.xx, from.yx, from.xy, from.yy, from.x0, from.y0};
    std::memcpy(to, values, sizeof values);
}

cairo_matrix_t MatrixOf(const double* values) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, values[0], values[1], values[2], values[3], values[4], values[5]);
    return matrix;
}

// The recipe's pattern, its face in `file`.
FcPattern* PatternOf(const FontRecipe& recipe, const std::string& file) {
    FcPattern* pattern = FcPatternCreate();
    for (const FontRecipe::Element& element : recipe.pattern) {
        // The recorded file name is replaced by `file`, the path valid now. The element's own
        // values are never read.
        if (element.object == FC_FILE) {
            FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
            continue;
        }
        for (const FontRecipe::Value& kept : element.values) {
            FcValue value{};
            FcMatrix matrix{};
            value.type = static_cast<FcType>(kept.type);
            // Only the five kept types are rebuilt, and a value of any other type is skipped. The
            // string and the matrix point into `kept` and the local `matrix`, which outlive the
            // FcPatternAdd call.
            switch (value.type) {
                case FcTypeInteger:
                    value.u.i = static_cast<int>(kept.number);
                    break;
                case FcTypeBool:
                    value.u.b = static_cast<FcBool>(kept.number);
                    break;
                case FcTypeDouble:
                    value.u.d = kept.number;
                    break;
                case FcTypeString:
                    value.u.s = reinterpret_cast<const FcChar8*>(kept.text.c_str());
                    break;
                case FcTypeMatrix:
                    // Fontconfig's matrix is 2x2 in the order xx, xy, yx, yy, the order RecipeOf
                    // stored it in.
                    matrix = {kept.matrix[0], kept.matrix[1], kept.matrix[2], kept.matrix[3]};
                    value.u.m = &matrix;
                    break;
                default:
                    continue;
            }
            // The pattern copies what it is given.
            FcPatternAdd(pattern, element.object.c_str(), value, FcTrue);
        }
    }
    return pattern;
}

// Writes the element count, then each element's name and value count. Each value is a type byte
// followed by a text, four matrix doubles or one number. Then come both six-double matrices, four
// option bytes, three texts and the stamp, the exact order ReadRecipe reads.
void WriteRecipe(RecordWriter& out, const FontRecipe& recipe) {
    out.put<std::uint32_t>(static_cast<std::uint32_t>(recipe.pattern.size()));
    for (const FontRecipe::Element& element : recipe.pattern) {
        out.text(element.object);
        out.put<std::uint32_t>(static_cast<std::uint32_t>(element.values.size()));
        for (const FontRecipe::Value& value : element.values) {
            out.put<std::uint8_t>(static_cast<std::uint8_t>(value.type));
            if (value.type == FcTypeString) {
                out.text(value.text);
            } else if (value.type == FcTypeMatrix) {
                for (double part : value.matrix) {
                    out.put(part);
                }
            } else {
                out.put(value.number);
            }
        }
    }
    for (double part : recipe.fontMatrix) {
        out.put(part);
    }
    for (double part : recipe.deviceMatrix) {
        out.put(part);
    }
    for (int option :
         {recipe.antialias, recipe.subpixelOrder, recipe.hintStyle, recipe.hintMetrics}) {
        // Each Cairo option enum is narrowed to one byte, and ReadRecipe reads it back the same
        // way.
        out.put<std::uint8_t>(static_cast<std::uint8_t>(option));
    }
    out.text(recipe.variations);
    out.text(recipe.file);
    out.text(recipe.keptFont);
    out.put(recipe.fileSize);
    out.put(recipe.fileSeconds);
    out.put(recipe.fileNanoseconds);
}

// Returns false at once on a type byte that Kept rejects. Otherwise success rests only on the
// final in.ok(), since a short read leaves the reader failed and every loop stops on that.
bool ReadRecipe(RecordReader& in, FontRecipe& recipe) {
    // Counts are not trusted for room: each element and value read fails at the bytes' end.
    for (auto elements = in.get<std::uint32_t>(); in.ok() && elements > 0; --elements) {
        FontRecipe::Element element;
        element.object = std::string(in.text());
        for (auto values = in.get<std::uint32_t>(); in.ok() && values > 0; --values) {
            FontRecipe::Value value;
            value.type = in.get<std::uint8_t>();
            if (!Kept(static_cast<FcType>(value.type))) {
                return false;
            }
            if (value.type == FcTypeString) {
                value.text = std::string(in.text());
            } else if (value.type == FcTypeMatrix) {
                for (double& part : value.matrix) {
                    part = in.get<double>();
                }
            } else {
                value.number = in.get<double>();
            }
            element.values.push_back(std::move(value));
        }
        recipe.pattern.push_back(std::move(element));
    }
    for (double& part : recipe.fontMatrix) {
        part = in.get<double>();
    }
    for (double& part : recipe.deviceMatrix) {
        part = in.get<double>();
    }
    for (int* option :
         {&recipe.antialias, &recipe.subpixelOrder, &recipe.hintStyle, &recipe.hintMetrics}) {
        *option = in.get<std::uint8_t>();
    }
    recipe.variations = std::string(in.text());
    recipe.file = std::string(in.text());
    recipe.keptFont = std::string(in.text());
    recipe.fileSize = in.get<std::uint64_t>();
    recipe.fileSeconds = in.get<std::int64_t>();
    recipe.fileNanoseconds = in.get<std::int64_t>();
    return in.ok();
}

}  // namespace

std::optional<FontRecipe> RecipeOf(PangoFont* face, cairo_scaled_font_t* scaled) {
    // Only a fontconfig-backed Pango font whose Cairo scaled font is healthy and FreeType-based
    // can be remade from a file; anything else gives nullopt.
    if (!face || !scaled || !PANGO_IS_FC_FONT(face) ||
        cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_get_type(cairo_scaled_font_get_font_face(scaled)) != CAIRO_FONT_TYPE_FT) {
        return std::nullopt;
    }
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(face));
    FcChar8* file = nullptr;
    if (!pattern || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    FontRecipe recipe;
    recipe.file = reinterpret_cast<const char*>(file);
    // When this key is not empty, CookFont opens the file it names in place of the recorded path.
    recipe.keptFont = KeptFontKeyOf(recipe.file);
    const std::optional<FileStamp> stamp = StampOf(recipe.file);
    // A font of the process's own folder that is not kept beside the layouts is gone with the
    // process.
    if (!stamp || (recipe.keptFont.empty() && IsEmbeddedFontFile(recipe.file))) {
        // A vanished file has no stamp to check against later.
        return std::nullopt;
    }
    recipe.fileSize = stamp->size;
    recipe.fileSeconds = stamp->seconds;
    recipe.fileNanoseconds = stamp->nanoseconds;

    FcPatternIter at;
    FcPatternIterStart(pattern, &at);
    // Walks every element of the face's pattern; an element left with no kept value is not
    // recorded at all.
    for (bool more = FcPatternIterIsValid(pattern, &at); more;
         more = FcPatternIterNext(pattern, &at)) {
        FontRecipe::Element element;
        element.object = FcPatternIterGetObject(pattern, &at);
        if (NamesOnly(element.object)) {
            continue;
        }
        const int count = FcPatternIterValueCount(pattern, &at);
        for (int i = 0; i < count; ++i) {
            FcValue value{};
            // Values of types Kept rejects are skipped one at a time, so an element can keep some
            // of its values.
            if (FcPatternIterGetValue(pattern, &at, i, &value, nullptr) != FcResultMatch ||
                !Kept(value.type)) {
                continue;
            }
            FontRecipe::Value kept;
            kept.type = value.type;
            switch (value.type) {
                case FcTypeInteger:
                    kept.number = value.u.i;
                    break;
                case FcTypeBool:
                    kept.number = value.u.b;
                    break;
                case FcTypeDouble:
                    kept.number = value.u.d;
                    break;
                case FcTypeString:
                    kept.text = reinterpret_cast<const char*>(value.u.s);
                    break;
                default:  // FcTypeMatrix
                    kept.matrix[0] = value.u.m->xx;
                    kept.matrix[1] = value.u.m->xy;
                    kept.matrix[2] = value.u.m->yx;
                    kept.matrix[3] = value.u.m->yy;
                    break;
            }
            element.values.push_back(std::move(kept));
        }
        if (!element.values.empty()) {
            recipe.pattern.push_back(std::move(element));
        }
    }

    // The font matrix carries the size and the device matrix the transform Cairo painted under.
    // With the options, these are what cairo_scaled_font_create needs in CookFont.
    cairo_matrix_t matrix;
    cairo_scaled_font_get_font_matrix(scaled, &matrix);
    CopyMatrix(matrix, recipe.fontMatrix);
    cairo_scaled_font_get_ctm(scaled, &matrix);
    CopyMatrix(matrix, recipe.deviceMatrix);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(scaled, options);
    recipe.antialias = cairo_font_options_get_antialias(options);
    recipe.subpixelOrder = cairo_font_options_get_subpixel_order(options);
    recipe.hintStyle = cairo_font_options_get_hint_style(options);
    recipe.hintMetrics = cairo_font_options_get_hint_metrics(options);
    // A null variations string leaves the text empty, and CookFont then sets none.
    if (const char* variations = cairo_font_options_get_variations(options)) {
        recipe.variations = variations;
    }
    cairo_font_options_destroy(options);
    return recipe;
}

// A kept font is found by its key and fails when no file comes back. Otherwise the recorded path
// is used only while its size and time are unchanged to the nanosecond.
cairo_scaled_font_t* CookFont(const FontRecipe& recipe) {
    std::string file = recipe.file;
    if (!recipe.keptFont.empty()) {
        // Checked against its checksum when taken out of the cache.
        file = KeptFontFile(recipe.keptFont);
        if (file.empty()) {
            return nullptr;
        }
    } else {
        const std::optional<FileStamp> stamp = StampOf(file);
        if (!stamp || stamp->size != recipe.fileSize || stamp->seconds != recipe.fileSeconds ||
            stamp->nanoseconds != recipe.fileNanoseconds) {
            return nullptr;
        }
    }
    // The pattern names its file: Cairo opens it without asking fontconfig to match anything.
    FcPattern* pattern = PatternOf(recipe, file);
    FcChar8* named = nullptr;
    // A recipe with no FC_FILE element builds a pattern with no file to open, so no font is made.
    if (FcPatternGetString(pattern, FC_FILE, 0, &named) != FcResultMatch) {
        FcPatternDestroy(pattern);
        return nullptr;
    }
    // The pattern, options and face are released as soon as each has been handed on, since Cairo's
    // create calls keep their own references.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    const cairo_matrix_t fontMatrix = MatrixOf(recipe.fontMatrix);
    const cairo_matrix_t deviceMatrix = MatrixOf(recipe.deviceMatrix);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, static_cast<cairo_antialias_t>(recipe.antialias));
    cairo_font_options_set_subpixel_order(
        options, static_cast<cairo_subpixel_order_t>(recipe.subpixelOrder));
    cairo_font_options_set_hint_style(options, static_cast<cairo_hint_style_t>(recipe.hintStyle));
    cairo_font_options_set_hint_metrics(options,
                                        static_cast<cairo_hint_metrics_t>(recipe.hintMetrics));
    if (!recipe.variations.empty()) {
        cairo_font_options_set_variations(options, recipe.variations.c_str());
    }
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &deviceMatrix, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    // A failed scaled font is still an object that must be destroyed; the caller gets null
    // instead.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    return font;
}

// A count followed by description and recipe pairs, in the map's sorted key order.
std::string WriteFontRecipes(const FontRecipes& recipes) {
    RecordWriter out;
    out.put<std::uint32_t>(static_cast<std::uint32_t>(recipes.size()));
    for (const auto& [description, recipe] : recipes) {
        out.text(description);
        WriteRecipe(out, recipe);
    }
    return out.take();
}

std::optional<FontRecipes> ReadFontRecipes(std::string_view bytes) {
    RecordReader in(bytes);
    FontRecipes recipes;
    // The loop stops when the reader fails, so a count larger than the records present ends in the
    // check below, not in a long run of empty reads.
    for (auto count = in.get<std::uint32_t>(); in.ok() && count > 0; --count) {
        std::string description(in.text());
        FontRecipe recipe;
        if (!ReadRecipe(in, recipe)) {
            return std::nullopt;
        }
        // A repeated description keeps the last recipe read.
        recipes[std::move(description)] = std::move(recipe);
    }
    // Bytes left after the last recipe mean the record is not one WriteFontRecipes made, so the
    // whole map is refused.
    if (!in.ok() || !in.atEnd()) {
        return std::nullopt;
    }
    return recipes;
}

}  // namespace engine
