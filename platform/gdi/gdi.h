#pragma once

// The drawing layer: device contexts, bitmaps and DIB sections, brushes, fonts, fills, blits,
// blending, gradients and text, with the Win32 semantics the program relies on. Every call
// given a null or stale handle fails quietly (FALSE, 0, null or CLR_INVALID) and draws nothing.
//
// Pixel rules the program depends on:
// - Compatible bitmaps and the screen are 24-bit (B, G, R).
// - 32-bit DIB sections hold B, G, R, A with premultiplied colour. Fills, blits of 24-bit
//   sources and text write opaque pixels (A = 255) into them.
// - AlphaBlend with AC_SRC_ALPHA: d = s + d * (255 - a) / 255 per channel, the product rounded
//   to nearest (halves up); a constant alpha below 255 first scales the source the same way.
// - GradientFill: the first row (or column) is exactly the first vertex's colour; row i of n
//   takes c0 + (c1 - c0) * i / n, truncated toward zero, of the 16-bit components, then the
//   upper eight bits.
// - Text is drawn from the top-left of its cell (no SetTextAlign); measuring and drawing use
//   the same whole-pixel advances.

#include "platform/gdi/gdi_types.h"

// ---- device contexts ------------------------------------------------------------------------

// A device context of the whole screen for a null window; for a window, its client area through
// the window system (see window_dc.h). Release it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// A memory device context; `reference` is ignored (every memory DC is screen-compatible).
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);

int GetDeviceCaps(HDC dc, int index);
int GetSystemMetrics(int index);

// The viewport origin is added to every logical coordinate the DC is given.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);

// Clipping is one rectangle per DC, in device coordinates internally.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
// Narrows the clip rectangle (logical coordinates).
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The clip rectangle in logical coordinates.
int GetClipBox(HDC dc, RECT* rect);
// Removes the clip a program set (the window's own bounds stay).
int SelectClipRgn(HDC dc, std::nullptr_t);

// ---- objects ----------------------------------------------------------------------------------

// A 24-bit bitmap like the screen, content unspecified (black).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 24-bit BI_RGB, or 32-bit BI_RGB / BI_BITFIELDS / BI_ALPHABITFIELDS with the masks red
// 0x00FF0000, green 0x0000FF00, blue 0x000000FF (alpha 0xFF000000). Rows are padded to four
// bytes, bottom-up for a positive height, top-down for a negative one. `bits` receives the
// pixel memory, which lives until the bitmap is deleted. Pixels start at zero.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
HBRUSH CreateSolidBrush(COLORREF colour);
HFONT CreateFontIndirect(const LOGFONTW* font);

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int SYSTEM_FONT = 13;
// Shared objects that DeleteObject leaves alone.
HGDIOBJ GetStockObject(int index);

// Selects a bitmap, font or brush and returns the one it replaces (null on failure). A bitmap
// can be selected into one memory DC at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE) for a bitmap that is still selected into a DC.
BOOL DeleteObject(HGDIOBJ object);
// BITMAP for a bitmap (with bmBits for a DIB section), LOGFONTW for a font.
int GetObject(HGDIOBJ object, int size, void* out);

inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// System colours of the phone's standard theme (white windows, black text).
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_GRAYTEXT = 17;
// 0 (black) for an unknown index, as Win32.
COLORREF GetSysColor(int index);
// A shared stock brush of the system colour (never delete it); null for an unknown index.
HBRUSH GetSysColorBrush(int index);

// ---- fills and blits ------------------------------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside the rectangle.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
// GRADIENT_FILL_RECT_V and _H with GRADIENT_RECT meshes.
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh,
                  ULONG meshCount, ULONG mode);
// SRCCOPY, clipped to both bitmaps and the target's clip rectangle.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
// Copies every source pixel whose colour is not exactly the key; stretches by nearest pixel
// when the sizes differ.
BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HDC source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF key);
BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HBITMAP source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF key);
// AC_SRC_OVER with a constant alpha and optionally the source's premultiplied per-pixel alpha
// (AC_SRC_ALPHA needs a 32-bit source). Stretches by nearest pixel when the sizes differ.
BOOL AlphaBlend(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend);

// ---- text -------------------------------------------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

BOOL GetTextMetrics(HDC dc, TEXTMETRICW* metrics);
// Measures `count` characters; `fit` (optional) receives how many fit in `maxExtent` and
// `partialExtents` (optional) the extent after each character.
BOOL GetTextExtentExPoint(HDC dc, const wchar_t* text, int count, int maxExtent, int* fit,
                          int* partialExtents, SIZE* size);
BOOL GetTextExtentPoint32(HDC dc, const wchar_t* text, int count, SIZE* size);
// Draws text with its cell's top-left at (x, y). ETO_OPAQUE fills `rect` with the background
// colour first (with or without text); in OPAQUE mode the text's cells are filled too.
// ETO_CLIPPED clips to `rect`. `advances` (optional) replaces the font's advances.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text,
                UINT count, const int* advances);
// Lays text out in `rect` with the DT_ flags of gdi_types.h and returns the height of the
// lines it processed (0 on failure). `count` -1 means the text is zero-terminated. Without
// DT_NOPREFIX "&&" draws one '&' and a single '&' is dropped (no underline is drawn).
// DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE. DT_WORDBREAK breaks lines at blanks
// only: a word wider than the line stands alone on its line. DT_CALCRECT draws nothing and sets
// rect's right and bottom to the text's extent (the widest line, all the lines). Text is
// clipped to `rect` unless DT_NOCLIP.
int DrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);

// The face a LOGFONTW with an empty face name gets.
const wchar_t* DefaultFontFace();
// A synthetic face for tests whose geometry does not depend on any font file: for a pixel
// height h (default 16) ascent is h - h/4, descent h/4, every character advances h/2, and each
// character other than a blank draws a solid box over columns [0, h/2 - 1) and rows
// [1, ascent) of its cell, except '.', which fills only rows [ascent - 2, ascent).
inline constexpr const wchar_t* kBoxFontFace = L"TQ Box Test";
