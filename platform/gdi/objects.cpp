// The handle table and the object calls. Handles are numbers that are never reused, so a stale
// handle finds nothing; objects are shared so that a DC keeps what it has selected alive.

#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

namespace gdi_internal {
namespace {

// Handle registry behind every object call. The mutex guards both the map and `next`. `next` only
// grows, by 4 per object, so an id freed by RemoveObject is not handed out again while the counter
// lasts.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    std::uintptr_t next = 0x10000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable();  // lives to the end: stock objects stay valid
    return *table;
}

// Returns null for a null handle, an unknown handle, or a handle of another kind. The static cast
// below is sound only because the kind was checked first; a brush handle passed where a DC is
// expected yields null.
template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ handle, Kind kind) {
    auto object = FindObject(handle);
    if (!object || object->kind != kind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

// Sets the stock flag before the object becomes reachable through the table. DeleteObject answers
// TRUE for stock objects without removing them, and SelectObject lets a stock bitmap sit in
// several DCs at once.
HGDIOBJ AddStock(std::shared_ptr<Object> object) {
    object->stock = true;
    return AddObject(std::move(object));
}

}  // namespace

// Stores the colour exactly as given. CreateSolidBrush, by contrast, clears the top byte first.
HBRUSH StockBrush(COLORREF colour, bool hollow) {
    auto brush = std::make_shared<BrushObject>();
    brush->colour = colour;
    brush->hollow = hollow;
    return static_cast<HBRUSH>(AddStock(brush));
}

// Accepts only 24 and 32 bits per pixel and positive sizes. Each row is padded to a multiple of 4
// bytes and the storage starts zeroed. Width, height and the other fields are assigned only after
// the allocation succeeds.
bool AllocateSurface(Surface& surface, int width, int height, int bitsPerPixel, bool topDown) {
    if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return false;
    }
    // Worked example: width 10 at 24 bpp gives 30 bytes; 30 + 3 = 33, and masking off the low two
    // bits gives a stride of 32. The long long product keeps huge widths from overflowing int.
    const long long stride = ((static_cast<long long>(width) * bitsPerPixel / 8) + 3) & ~3LL;
    const long long total = stride * height;
    // Caps one surface at 2^30 bytes. This also keeps the stride, later cast to int, within range.
    if (total > (1LL << 30)) {
        return false;
    }
    surface.storage.reset(new (std::nothrow) std::uint8_t[total]());
    if (!surface.storage) {
        return false;
    }
    surface.width = width;
    surface.height = height;
    surface.bitsPerPixel = bitsPerPixel;
    surface.stride = static_cast<int>(stride);
    surface.topDown = topDown;
    surface.bits = surface.storage.get();
    return true;
}

// The clip in device pixels is the surface bounds, narrowed first by the base clip and then by the
// user clip. With no target it is an empty rectangle, so every intersection a drawing call makes
// with it fails and nothing is drawn.
RECT DcObject::Clip() const {
    Surface* target = Target();
    if (!target) {
        return RECT{0, 0, 0, 0};
    }
    RECT clip = target->Bounds();
    if (hasBaseClip) {
        IntersectRect(&clip, &clip, &baseClip);
    }
    if (hasUserClip) {
        IntersectRect(&clip, &clip, &userClip);
    }
    return clip;
}

// The id is taken and advanced under the same lock, so two threads never receive the same handle.
// The handle value is that integer cast to a pointer.
HGDIOBJ AddObject(std::shared_ptr<Object> object) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::uintptr_t id = table.next;
    table.next += 4;
    table.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// A null handle returns early without taking the lock. The shared_ptr returned is a separate
// reference, so the caller keeps the object alive even if the handle is removed meanwhile.
std::shared_ptr<Object> FindObject(HGDIOBJ handle) {
    if (!handle) {
        return nullptr;
    }
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

// Returns false when the handle is absent. Erasing drops only the table's reference: a DC holding
// the object through a shared_ptr keeps using it.
bool RemoveObject(HGDIOBJ handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.objects.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0;
}

std::shared_ptr<DcObject> FindDc(HDC dc) {
    return FindAs<DcObject>(dc, Kind::Dc);
}
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ handle) {
    return FindAs<BitmapObject>(handle, Kind::Bitmap);
}
std::shared_ptr<BrushObject> FindBrush(HGDIOBJ handle) {
    return FindAs<BrushObject>(handle, Kind::Brush);
}
std::shared_ptr<FontObject> FindFont(HGDIOBJ handle) {
    return FindAs<FontObject>(handle, Kind::Font);
}

// A 1×1 24-bit stock bitmap, built on the first call only; C++ makes that static initialisation
// run once even with concurrent callers.
HBITMAP DefaultBitmap() {
    static HBITMAP bitmap = [] {
        auto object = std::make_shared<BitmapObject>();
        AllocateSurface(object->surface, 1, 1, 24, true);
        return static_cast<HBITMAP>(AddStock(object));
    }();
    return bitmap;
}

HFONT DefaultFont() {
    static HFONT font = [] {
        LOGFONTW logFont{};
        // In LOGFONT, a negative lfHeight asks for a character height rather than a cell height.
        logFont.lfHeight = -16;
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = DEFAULT_CHARSET;
        auto object = std::make_shared<FontObject>();
        object->logFont = logFont;
        object->face = CreateFontFace(logFont);
        return static_cast<HFONT>(AddStock(object));
    }();
    return font;
}

// GetStockObject(WHITE_BRUSH) returns this same handle.
HBRUSH DefaultBrush() {
    static HBRUSH brush = StockBrush(RGB(255, 255, 255), false);
    return brush;
}

}  // namespace gdi_internal

using namespace gdi_internal;

// The DC is ignored. The result is always a 24-bit top-down surface; a non-positive or oversized
// request returns null.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    (void)dc;
    auto object = std::make_shared<BitmapObject>();
    if (!AllocateSurface(object->surface, width, height, 24, true)) {
        return nullptr;
    }
    return static_cast<HBITMAP>(AddObject(object));
}

// Accepts only DIB_RGB_COLORS with no file mapping: 24-bit BI_RGB, or 32-bit BI_RGB or bitfields
// whose masks match the B, G, R byte order in memory. On every failure path `*bits` is already
// null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset) {
    (void)dc;
    (void)offset;
    if (bits) {
        *bits = nullptr;
    }
    if (!info || usage != DIB_RGB_COLORS || section) {
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int bpp = header.biBitCount;
    // Rejects the smallest LONG height because negating it below would overflow.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min()) {
        return nullptr;
    }
    if (bpp == 24) {
        if (header.biCompression != BI_RGB) {
            return nullptr;
        }
    } else if (bpp == 32) {
        // The colour masks follow the header in bmiColors. Red, green and blue must match the
        // little-endian B, G, R, A layout in memory; with BI_ALPHABITFIELDS a fourth mask must
        // select the top byte as alpha.
        if (header.biCompression == BI_BITFIELDS || header.biCompression == BI_ALPHABITFIELDS) {
            DWORD masks[4];
            std::memcpy(masks, info->bmiColors, sizeof(masks));
            if (masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 || masks[2] != 0x000000FF) {
                return nullptr;
            }
            if (header.biCompression == BI_ALPHABITFIELDS && masks[3] != 0xFF000000) {
                return nullptr;
            }
        } else if (header.biCompression != BI_RGB) {
            return nullptr;
        }
    } else {
        return nullptr;
    }
    auto object = std::make_shared<BitmapObject>();
    object->dibSection = true;
    // A negative height means rows run top-down: -100 gives topDown with 100 rows.
    const bool topDown = header.biHeight < 0;
    const int height = topDown ? -header.biHeight : header.biHeight;
    if (!AllocateSurface(object->surface, header.biWidth, height, bpp, topDown)) {
        return nullptr;
    }
    // The caller receives a pointer straight into the bitmap's own storage, so writes through it
    // change the bitmap's pixels.
    if (bits) {
        *bits = object->surface.bits;
    }
    return static_cast<HBITMAP>(AddObject(object));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto object = std::make_shared<BrushObject>();
    // Clears the top byte so that only the R, G and B bytes remain.
    object->colour = colour & 0x00FFFFFF;
    return static_cast<HBRUSH>(AddObject(object));
}

HFONT CreateFontIndirect(const LOGFONTW* font) {
    if (!font) {
        return nullptr;
    }
    auto object = std::make_shared<FontObject>();
    object->logFont = *font;
    // Forces the copied face name to be terminated at its last slot, even if the caller's buffer
    // was not terminated.
    object->logFont.lfFaceName[LF_FACESIZE - 1] = L'\0';
    object->face = CreateFontFace(object->logFont);
    // No handle is created when a font face can't be made from the LOGFONT.
    if (!object->face) {
        return nullptr;
    }
    return static_cast<HFONT>(AddObject(object));
}

// Each brush is created once, on the first call, as a stock object; the white brush shares
// DefaultBrush's handle. Indexes not listed return null.
HGDIOBJ GetStockObject(int index) {
    static HBRUSH white = DefaultBrush();
    static HBRUSH light = StockBrush(RGB(192, 192, 192), false);
    static HBRUSH gray = StockBrush(RGB(128, 128, 128), false);
    static HBRUSH dark = StockBrush(RGB(64, 64, 64), false);
    static HBRUSH black = StockBrush(RGB(0, 0, 0), false);
    static HBRUSH hollow = StockBrush(0, true);
    switch (index) {
        case WHITE_BRUSH:
            return white;
        case LTGRAY_BRUSH:
            return light;
        case GRAY_BRUSH:
            return gray;
        case DKGRAY_BRUSH:
            return dark;
        case BLACK_BRUSH:
            return black;
        case NULL_BRUSH:
            return hollow;
        case SYSTEM_FONT:
            return DefaultFont();
        default:
            return nullptr;
    }
}

// Returns the handle that was selected for the same kind, or null when the DC or object is
// unknown, the kind is a DC, or a bitmap is refused. Fonts and brushes can be shared by any number
// of DCs; a non-stock bitmap is counted so that it lives in one DC at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    auto state = FindDc(dc);
    auto object = FindObject(handle);
    if (!state || !object) {
        return nullptr;
    }
    switch (object->kind) {
        case Kind::Bitmap: {
            // Bitmaps can be selected only into memory DCs.
            if (!state->memory) {
                return nullptr;
            }
            auto bitmap = std::static_pointer_cast<BitmapObject>(object);
            // Selecting the current bitmap again changes nothing, including the counts and the
            // user clip.
            if (bitmap == state->bitmap) {
                return handle;
            }
            if (!bitmap->stock && bitmap->selections.load() > 0) {
                return nullptr;  // already selected into another DC
            }
            HBITMAP previous = state->bitmapHandle;
            if (state->bitmap) {
                // The old bitmap's count drops before the new one rises, which leaves the old
                // bitmap free to be selected elsewhere or deleted.
                state->bitmap->selections--;
            }
            bitmap->selections++;
            state->bitmap = bitmap;
            state->bitmapHandle = static_cast<HBITMAP>(handle);
            // Changing bitmaps drops any user clip set on the DC.
            state->hasUserClip = false;
            return previous;
        }
        case Kind::Font: {
            HFONT previous = state->fontHandle;
            state->font = std::static_pointer_cast<FontObject>(object);
            state->fontHandle = static_cast<HFONT>(handle);
            return previous;
        }
        case Kind::Brush: {
            HBRUSH previous = state->brushHandle;
            state->brush = std::static_pointer_cast<BrushObject>(object);
            state->brushHandle = static_cast<HBRUSH>(handle);
            return previous;
        }
        case Kind::Dc:
            return nullptr;
    }
    return nullptr;
}

// DC handles are refused, and stock objects report success but stay in the table. A bitmap still
// selected somewhere can't be deleted. A selected font or brush can be: the DC keeps drawing with
// it through its shared_ptr, but the handle no longer resolves.
BOOL DeleteObject(HGDIOBJ handle) {
    auto object = FindObject(handle);
    if (!object || object->kind == Kind::Dc) {
        return FALSE;
    }
    if (object->stock) {
        return TRUE;
    }
    if (object->kind == Kind::Bitmap &&
        std::static_pointer_cast<BitmapObject>(object)->selections.load() > 0) {
        return FALSE;
    }
    return RemoveObject(handle) ? TRUE : FALSE;
}

// With a null `out`, returns the size the caller needs. A buffer that is too small returns 0 and
// nothing is written. bmBits is filled only for DIB sections. Brushes and other kinds return 0.
int GetObject(HGDIOBJ handle, int size, void* out) {
    auto object = FindObject(handle);
    if (!object) {
        return 0;
    }
    if (object->kind == Kind::Bitmap) {
        if (!out) {
            return sizeof(BITMAP);
        }
        if (size < static_cast<int>(sizeof(BITMAP))) {
            return 0;
        }
        const auto& surface = std::static_pointer_cast<BitmapObject>(object)->surface;
        BITMAP info{};
        info.bmWidth = surface.width;
        info.bmHeight = surface.height;
        info.bmWidthBytes = surface.stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(surface.bitsPerPixel);
        info.bmBits =
            std::static_pointer_cast<BitmapObject>(object)->dibSection ? surface.bits : nullptr;
        std::memcpy(out, &info, sizeof(info));
        return sizeof(BITMAP);
    }
    if (object->kind == Kind::Font) {
        if (!out) {
            return sizeof(LOGFONTW);
        }
        if (size < static_cast<int>(sizeof(LOGFONTW))) {
            return 0;
        }
        std::memcpy(out, &std::static_pointer_cast<FontObject>(object)->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

// Returns the stored handle value even if that object has since been deleted from the table.
HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    auto state = FindDc(dc);
    if (!state) {
        return nullptr;
    }
    switch (type) {
        case OBJ_BITMAP:
            return state->bitmapHandle;
        case OBJ_FONT:
            return state->fontHandle;
        case OBJ_BRUSH:
            return state->brushHandle;
        default:
            return nullptr;
    }
}

// Fixed colours for the listed indexes; any other index yields black (0).
COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT:
            return RGB(82, 131, 43);
        case COLOR_BTNFACE:
            return RGB(238, 234, 228);
        case COLOR_GRAYTEXT:
            return RGB(152, 145, 132);
        default:
            return 0;
    }
}

// The brushes are built once under call_once, one per listed index and in the same order, and are
// stock objects, so DeleteObject leaves them in place. An index not in the list returns null.
HBRUSH GetSysColorBrush(int index) {
    static const int kIndexes[] = {COLOR_WINDOW,        COLOR_WINDOWTEXT, COLOR_HIGHLIGHT,
                                   COLOR_HIGHLIGHTTEXT, COLOR_BTNFACE,    COLOR_GRAYTEXT};
    static HBRUSH brushes[std::size(kIndexes)] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(kIndexes); ++i) {
            brushes[i] = StockBrush(GetSysColor(kIndexes[i]), false);
        }
    });
    for (size_t i = 0; i < std::size(kIndexes); ++i) {
        if (kIndexes[i] == index) {
            return brushes[i];
        }
    }
    return nullptr;
}
