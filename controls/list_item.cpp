/*
 * Paints the library's owner-drawn rows. DrawListRow gives each row its own memory buffer, so the
 * row reaches the screen in one copy, and shifts the buffer's viewport so the painter can draw in
 * list coordinates. EraseAroundListRows fills what the rows leave uncovered. DrawListItem lays out
 * a row's cover, text lines and two pictures from the cover image manager, and reports the hit
 * rectangles.
 */
#include "controls/list_item.h"

#include "controls/cover_image_manager.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/scaling.h"

namespace {

constexpr UINT kDetailsChevron = 3016;
constexpr UINT kDownloadButton = 3018;

// Draws `text` in `font` and `colour` into `rect`; returns the height drawn.
int DrawLine(HDC dc, const wchar_t* text, int font, COLORREF colour, RECT rect, UINT format) {
    SelectObject(dc, FontTable::GetInstance()->GetFont(font));
    SetTextColor(dc, colour);
    return DrawText(dc, text, -1, &rect, format);
}

}  // namespace

void DrawListRow(HDC dc, const RECT& item, IListItemPainter& painter, int index, bool selected) {
    const int w = item.right - item.left, h = item.bottom - item.top;
    CBitmapBuffer row;
    if (!row.Create(w, h, nullptr)) {
        // If the buffer cannot be created, the row is not painted at all.
        return;
    }
    // The painter works in the list's coordinates: the buffer's origin is moved to the row.
    SetViewportOrgEx(row.m_hDC, -item.left, -item.top, nullptr);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    FillSolidRect(row.m_hDC, item, window);
    SetTextColor(row.m_hDC, RGB(0, 0, 0));
    SetBkMode(row.m_hDC, OPAQUE);
    SetBkColor(row.m_hDC, window);
    painter.DrawItem(row.m_hDC, item, index, selected);
    // Drawn after the painter, so no content covers the separator.
    FillSolidRect(row.m_hDC, RECT{item.left, item.bottom - 1, item.right, item.bottom},
                  kListSeparatorColour);
    // The viewport is reset before the copy, so source (0, 0) is the buffer's first pixel.
    SetViewportOrgEx(row.m_hDC, 0, 0, nullptr);
    BitBlt(dc, item.left, item.top, w, h, row.m_hDC, 0, 0, SRCCOPY);
}

void EraseAroundListRows(HDC dc, const RECT& client, const RECT& first, const RECT& last) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    if (first.bottom < client.bottom) {
        FillSolidRect(dc, RECT{client.left, client.top, client.right, first.top}, window);
    }
    if (last.bottom < client.bottom) {
        FillSolidRect(dc, RECT{client.left, last.bottom, client.right, client.bottom}, window);
    }
}

void DrawListItem(HDC dc, const RECT& r, const CBitmapBuffer* cover, const wchar_t* title,
                  const wchar_t* author, const wchar_t* extra, const wchar_t* state,
                  RECT* stateRect, RECT* iconRect) {
    if (!cover) {
        return;
    }
    const int height = r.bottom - r.top;
    // Centring: a row 80 high with a 60-high cover gives y0 = r.top + 10.
    const int y0 = r.top + (height - cover->GetHeight()) / 2;
    // The horizontal positions ignore r.left: x is counted as if the row began at 0, while y uses
    // the row's own top.
    cover->Draw(dc, ScaleX(2), y0);

    const int left = ScaleX(6) + cover->GetWidth();
    // Measured from r.left, to match `left`, which is also counted from 0.
    const int right = r.right - ScaleX(2) - r.left;
    SelectObject(dc, FontTable::GetInstance()->GetFont(9));
    SIZE line{};
    // "Zj" spans ascender and descender. Its height bounds the title box at two lines, and
    // DrawText clips anything longer.
    GetTextExtentPoint32(dc, L"Zj", 2, &line);
    int y = y0;
    // `y` moves down by each drawn line's height, so the author sits under the title and the extra
    // line under the author.
    if (title) {
        y += DrawLine(dc, title, 9, RGB(0, 0, 0), RECT{left, y0, right, y0 + 2 * line.cy},
                      DT_WORDBREAK);
    }
    if (author) {
        y += DrawLine(dc, author, 8, RGB(140, 140, 140), RECT{left, y, right, r.bottom},
                      DT_SINGLELINE);
    }
    if (extra) {
        // Its height is not added, because nothing is drawn below it.
        DrawLine(dc, extra, 7, RGB(180, 180, 180), RECT{left, y, right, r.bottom}, DT_SINGLELINE);
    }

    CoverImageManager* pictures = CoverImageManager::GetInstance();
    const CImage* chevron = pictures->GetImage(kDetailsChevron);
    // The chevron is drawn only when the caller wants its rectangle.
    if (chevron && iconRect) {
        const int cw = chevron->GetWidth(), ch = chevron->GetHeight();
        *iconRect = RECT{r.right - ScaleX(5) - cw, r.top + (height - ch) / 2, 0, 0};
        iconRect->right = iconRect->left + cw;
        iconRect->bottom = iconRect->top + ch;
        chevron->DrawAt(dc, iconRect->left, iconRect->top);
        // Made relative to the row's top only after drawing, which used list coordinates.
        OffsetRect(iconRect, 0, -r.top);
    }
    const CImage* button = pictures->GetImage(kDownloadButton);
    if (state && button && button->IsLoaded() && stateRect) {
        const int bw = button->GetWidth(), bh = button->GetHeight();
        *stateRect = RECT{left, r.bottom - bh - ScaleX(2), left + bw, r.bottom - ScaleX(2)};
        button->DrawAt(dc, stateRect->left, stateRect->top);
        SelectObject(dc, FontTable::GetInstance()->GetFont(7));
        SetTextColor(dc, RGB(232, 232, 232));
        // TRANSPARENT lets the button picture show behind the text; the mode stays set on `dc`
        // afterwards.
        SetBkMode(dc, TRANSPARENT);
        // A copy, so DrawText cannot alter the reported rectangle.
        RECT text = *stateRect;
        DrawText(dc, state, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        OffsetRect(stateRect, 0, -r.top);
    }
}
