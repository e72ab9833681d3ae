// Font faces: FreeType faces found through fontconfig, and the synthetic box face of tests.

#include "platform/gdi/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"

namespace gdi_internal {
namespace {

// ---- the box face ---------------------------------------------------------------------------

class BoxFace : public FontFace {
public:
    // For a pixel height of 16 this gives ascent 12, descent 4 and an advance of 8. The box is 7
    // wide and 11 rows tall, with its top 11 above the baseline, so it fills rows 1 to 11 of the
    // 16-row cell and leaves column 7 blank between characters.
    explicit BoxFace(int height) {
        metrics_.ascent = height - height / 4;
        metrics_.descent = height / 4;
        metrics_.internalLeading = 0;
        metrics_.averageWidth = height / 2;
        metrics_.maxWidth = height / 2;
        metrics_.underlinePosition = 1;
        metrics_.underlineThickness = 1;
        blank_.advance = height / 2;
        box_.advance = height / 2;
        box_.left = 0;
        box_.top = metrics_.ascent - 1;
        box_.width = std::max(0, height / 2 - 1);
        box_.rows = std::max(0, metrics_.ascent - 1);
        box_.coverage.assign(static_cast<size_t>(box_.width) * box_.rows, 255);
        // A low dot, so that an ellipsis can be told from letters.
        dot_ = box_;
        // The dot keeps the box's width but shrinks to two rows ending at the baseline. Its
        // coverage is reassigned because the copied buffer was sized for the taller box.
        dot_.top = std::min(2, metrics_.ascent);
        dot_.rows = std::min(2, metrics_.ascent);
        dot_.coverage.assign(static_cast<size_t>(dot_.width) * dot_.rows, 255);
    }
    const FaceMetrics& Metrics() const override { return metrics_; }
    const Glyph& GetGlyph(wchar_t ch) override {
        if (ch == L'.') {
            return dot_;
        }
        // Space, no-break space (0xA0) and tab share an empty glyph that only advances. Every
        // other character, including controls, draws the box.
        return ch == L' ' || ch == 0xA0 || ch == L'\t' ? blank_ : box_;
    }

private:
    FaceMetrics metrics_;
    Glyph blank_;
    Glyph box_;
    Glyph dot_;
};

// ---- FreeType faces -------------------------------------------------------------------------

std::mutex& LibraryMutex() {
    // This mutex is shared by every FreeTypeFace. It serializes opening and closing faces on the
    // one FT_Library, which the per-face glyph mutex cannot do.
    static std::mutex mutex;
    return mutex;
}

FT_Library Library() {
    // Initialization runs once, on first use. A failed FT_Init_FreeType leaves the library null
    // for good, and Open then fails every time.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            return static_cast<FT_Library>(nullptr);
        }
        return lib;
    }();
    return library;
}

// The file path and face index within that file, plus whether the file itself is bold or italic.
// FreeTypeFace compares these flags with the request to decide on synthetic emboldening or slant.
struct FaceFile {
    std::string path;
    int index = 0;
    bool bold = false;
    bool italic = false;
};

// Asks fontconfig for the best file of a family; also lists fallback files for characters
// the main face lacks.
bool MatchFace(const std::string& family, bool bold, bool italic, FaceFile* out,
               std::vector<FaceFile>* fallbacks) {
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontSort returns candidates best-first. The first with a file path becomes `out`; later
    // ones become fallbacks until 24 have been appended. Because `fallbacks` is appended to, not
    // cleared, the caller should pass it empty.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < set->nfont && (!found || fallbacks->size() < 24); ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FaceFile face;
        face.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &face.index);
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        // Any weight from demibold up counts as a bold file. Any slant other than roman, oblique
        // included, counts as italic.
        face.bold = weight >= FC_WEIGHT_DEMIBOLD;
        face.italic = slant != FC_SLANT_ROMAN;
        if (!found) {
            *out = face;
            found = true;
        } else {
            fallbacks->push_back(face);
        }
    }
    FcFontSetDestroy(set);
    return found;
}

class FreeTypeFace : public FontFace {
public:
    // If the main file cannot be opened, faces_ stays empty, so ok() reports false and
    // CreateFontFace discards the face.
    FreeTypeFace(const FaceFile& file, std::vector<FaceFile> fallbacks, int pixelHeight,
                 bool cellHeight, bool wantBold, bool wantItalic)
        : fallbackFiles_(std::move(fallbacks)),
          emboldened_(wantBold && !file.bold),
          slanted_(wantItalic && !file.italic) {
        FT_Face face = Open(file);
        if (!face) {
            return;
        }
        // The pixel height is scaled so that the font's ascender-to-descender span fills it. For
        // example, units_per_EM 1000, ascender 1069 and descender -293 give a cell of 1362, so a
        // height of 20 becomes an em of 20 * 1000 / 1362 = 14.68, rounded to 15.
        if (cellHeight) {
            // A positive height is the whole cell: ascent plus descent.
            const double cell = static_cast<double>(face->ascender - face->descender);
            const double em = cell > 0 ? pixelHeight * face->units_per_EM / cell : pixelHeight;
            pixelEm_ = std::max(1, static_cast<int>(std::lround(em)));
        } else {
            pixelEm_ = pixelHeight;
        }
        faces_.push_back(face);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelEm_));
        const FT_Size_Metrics& m = face->size->metrics;
        // The size metrics are 26.6 fixed point; adding 63 before the shift rounds up to whole
        // pixels. The descender is negative, so it is negated.
        metrics_.ascent = static_cast<int>((m.ascender + 63) >> 6);
        metrics_.descent = static_cast<int>((-m.descender + 63) >> 6);
        metrics_.internalLeading = std::max(0, metrics_.ascent + metrics_.descent - pixelEm_);
        metrics_.maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
        // FreeType's underline position is negative below the baseline. Negating and scaling it
        // from font units gives pixels below the baseline, at least 1.
        metrics_.underlinePosition =
            std::max(1, static_cast<int>(std::lround(-face->underline_position * pixelEm_ /
                                                     static_cast<double>(face->units_per_EM))));
        metrics_.underlineThickness =
            std::max(1, static_cast<int>(std::lround(face->underline_thickness * pixelEm_ /
                                                     static_cast<double>(face->units_per_EM))));
        // GetGlyph already works here, because faces_ and pixelEm_ are set above.
        metrics_.averageWidth = GetGlyph(L'x').advance;
    }

    // A slot in faces_ is null where a fallback file failed to open, so each one is checked.
    ~FreeTypeFace() override {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        for (FT_Face face : faces_) {
            if (face) {
                FT_Done_Face(face);
            }
        }
    }

    bool ok() const { return !faces_.empty(); }
    const FaceMetrics& Metrics() const override { return metrics_; }

    // Glyphs are rendered once and cached. The references stay valid because unordered_map never
    // moves its elements. A failed render still caches a default glyph, so that character is never
    // retried.
    const Glyph& GetGlyph(wchar_t ch) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = glyphs_.find(ch);
        if (it != glyphs_.end()) {
            return it->second;
        }
        Glyph& glyph = glyphs_[ch];
        Render(ch, glyph);
        return glyph;
    }

private:
    FT_Face Open(const FaceFile& file) {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        FT_Face face = nullptr;
        if (!Library() || FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0) {
            return nullptr;
        }
        return face;
    }

    // The face (main or fallback) that has the character, or the main face.
    FT_Face FaceFor(wchar_t ch, FT_UInt* index) {
        *index = FT_Get_Char_Index(faces_[0], static_cast<FT_ULong>(ch));
        // Characters below 0x20 never search the fallbacks and take the main face's index, even
        // when that index is 0.
        if (*index != 0 || ch < 0x20) {
            return faces_[0];
        }
        // faces_[i + 1] belongs to fallbackFiles_[i]. Fallback files are opened lazily, in order,
        // only as far as the search reaches. A failed open stores null, which keeps the pairing
        // aligned and prevents a retry.
        for (size_t i = 0; i < fallbackFiles_.size(); ++i) {
            while (faces_.size() <= i + 1) {
                FT_Face face = Open(fallbackFiles_[faces_.size() - 1]);
                if (face) {
                    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelEm_));
                }
                faces_.push_back(face);
            }
            FT_Face face = faces_[i + 1];
            if (face) {
                FT_UInt found = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
                if (found) {
                    *index = found;
                    return face;
                }
            }
        }
        // When no face has the character, the main face's missing-glyph index 0 is returned.
        return faces_[0];
    }

    void Render(wchar_t ch, Glyph& glyph) {
        FT_UInt index = 0;
        FT_Face face = FaceFor(ch, &index);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) {
            return;
        }
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The 16.16 matrix keeps x and y scales at 1.0. Its xy term shifts x in proportion to
            // y, which slants the outline.
            if (slanted_) {
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
            if (emboldened_) {
                FT_GlyphSlot_Embolden(slot);
            }
        }
        // The advance is rounded to the nearest pixel and set before rendering. A glyph whose
        // bitmap fails or is not grey therefore still advances but draws nothing.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return;
        }
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        // Rows are copied one at a time because the bitmap pitch can differ from its width.
        for (int y = 0; y < glyph.rows; ++y) {
            std::memcpy(glyph.coverage.data() + static_cast<size_t>(y) * glyph.width,
                        bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch,
                        static_cast<size_t>(glyph.width));
        }
    }

    std::vector<FaceFile> fallbackFiles_;
    std::vector<FT_Face> faces_;
    bool emboldened_;
    bool slanted_;
    // The value 16 only survives when the main file fails to open.
    int pixelEm_ = 16;
    FaceMetrics metrics_;
    // This mutex guards the glyph cache and, because FaceFor runs under it, the lazy growth of
    // faces_.
    std::mutex mutex_;
    std::unordered_map<wchar_t, Glyph> glyphs_;
};

}  // namespace

std::shared_ptr<FontFace> CreateFontFace(const LOGFONTW& font) {
    std::wstring faceName(font.lfFaceName,
                          wcsnlen(font.lfFaceName, static_cast<size_t>(LF_FACESIZE)));
    // A positive lfHeight is the whole cell height; a negative one is the em height.
    const bool cellHeight = font.lfHeight > 0;
    // Heights beyond any screen are capped (this also keeps std::abs away from INT_MIN).
    const LONG capped = std::clamp<LONG>(font.lfHeight, -2000, 2000);
    // For example, lfHeight -2500 clamps to -2000, giving a height of 2000, while 0 gives 16.
    const int height = capped == 0 ? 16 : std::abs(capped);
    // The box face skips fontconfig entirely and uses the clamped height, so a positive and a
    // negative lfHeight of the same size behave alike.
    if (faceName == kBoxFontFace) {
        return std::make_shared<BoxFace>(height);
    }
    if (faceName.empty()) {
        faceName = DefaultFontFace();
    }
    // Weights from 600 up ask for bold, whether the matched file supplies it or it is synthesized.
    const bool bold = font.lfWeight >= 600;
    const bool italic = font.lfItalic != 0;
    FaceFile file;
    std::vector<FaceFile> fallbacks;
    if (!MatchFace(platform::WideToUtf8(faceName), bold, italic, &file, &fallbacks)) {
        return nullptr;
    }
    auto face = std::make_shared<FreeTypeFace>(file, std::move(fallbacks), height, cellHeight, bold,
                                               italic);
    if (!face->ok()) {
        return nullptr;
    }
    return face;
}

}  // namespace gdi_internal

// A humanist sans reads best at phone sizes; fontconfig falls back to another sans when it is
// not installed.
const wchar_t* DefaultFontFace() {
    return L"Noto Sans";
}
