/*
 * Each kind's DrawContent paints over the frame drawn by CImageButton. Pictures come from the
 * shared CoverImageManager cache and are skipped when the resource did not load, so a button
 * always gets its text. The text colour and font come from SetUpText, and the text goes within
 * Inset of the button rectangle.
 */
#include "controls/button_kinds.h"

#include "controls/cover_image_manager.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"

namespace {

// The PNG `id` from the shared cache when it has a picture, else null.
const CImage* Picture(UINT id) {
    // GetImage loads an id once and caches it; a resource that fails to load comes back as an
    // unloaded image, which is treated here as no picture.
    const CImage* image = CoverImageManager::GetInstance()->GetImage(id);
    return image && image->IsLoaded() ? image : nullptr;
}

// Draws `image` at its own size `right` pixels from the right edge, centred vertically.
void DrawAtRightEdge(HDC dc, const RECT& rect, const CImage& image, int right) {
    // The y is half the gap between rect.bottom and the picture's height.
    image.DrawAt(dc, rect.right - right - image.GetWidth(), (rect.bottom - image.GetHeight()) >> 1);
}

}  // namespace

void CPlainButton::DrawContent(HDC dc, const RECT& rect) {
    SetUpText(dc);
    DrawLabel(dc, Text().c_str(), Inset(rect));
}

void CIconButton::DrawContent(HDC dc, const RECT& rect) {
    RECT textRect = Inset(rect);
    if (const CImage* image = Picture(m_nImageId)) {
        DrawAtRightEdge(dc, rect, *image, ScaleX(5));
        // The text stops one gap short of the picture, which is itself one gap from the edge:
        // picture width plus two gaps.
        textRect.right = rect.right - image->GetWidth() - 2 * ScaleX(5);
    }
    SetUpText(dc);
    const std::wstring text = Text();
    // Without DT_WORDBREAK the text is one label.
    if (!(m_textFormat & DT_WORDBREAK)) {
        DrawLabel(dc, text.c_str(), textRect);
        return;
    }
    SIZE line{}, space{};
    // The heights of a sample of text and the width of a blank give the line step and word gap for
    // wrapping.
    GetTextExtentPoint32(dc, L"\u00C5y", 2, &line);
    GetTextExtentPoint32(dc, L" ", 1, &space);
    // The wrapping starts at the rectangle's origin with nothing drawn yet.
    int penX = 0, lineY = 0, added = 0;
    DrawWrappedText(dc, penX, lineY, added, text.c_str(), textRect, line.cy, space.cx);
}

CValueButton::CValueButton() : m_hValueFont(FontTable::GetInstance()->GetFont(7)) {}

void CValueButton::SetValue(const wchar_t* value) {
    m_value = value ? value : L"";
    Refresh();
}

void CValueButton::DrawContent(HDC dc, const RECT& rect) {
    const RECT inset = Inset(rect);
    // Without a chevron the value ends where the inset does.
    int valueRight = inset.right;
    if (const CImage* chevron = Picture(3025)) {
        DrawAtRightEdge(dc, rect, *chevron, ScaleX(5));
        // With the chevron, the value ends ScaleX(2) further left than the gap the chevron keeps
        // from the edge.
        valueRight = rect.right - chevron->GetWidth() - ScaleX(5) - ScaleX(2);
    }
    SetUpText(dc);
    // The label's right edge is half the inset's width, and the value begins where the label ends.
    const RECT label{inset.left, inset.top, (inset.right - inset.left) >> 1, inset.bottom};
    DrawLabel(dc, Text().c_str(), label);
    // The value's own font and colour replace the label's only after the label is drawn.
    SelectObject(dc, m_hValueFont);
    SetTextColor(dc, m_valueColour);
    RECT value{label.right, inset.top, valueRight, inset.bottom};
    DrawText(dc, m_value.c_str(), -1, &value, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void CCheckableButton::SetChecked(bool checked) {
    m_bChecked = checked;
    Refresh();
}

void CCheckableButton::DrawMarkAndText(HDC dc, const RECT& rect, UINT image) {
    // An id of 0 draws no mark and looks up nothing.
    if (const CImage* mark = image ? Picture(image) : nullptr) {
        DrawAtRightEdge(dc, rect, *mark, ScaleX(5));
    }
    SetUpText(dc);
    DrawLabel(dc, Text().c_str(), Inset(rect));
}

void CToggleButton::DrawContent(HDC dc, const RECT& rect) {
    DrawMarkAndText(dc, rect, IsChecked() ? 3027 : 3026);
}

void COptionButton::DrawContent(HDC dc, const RECT& rect) {
    // An option that is not selected passes 0, so only its text is drawn.
    DrawMarkAndText(dc, rect, IsChecked() ? 3028 : 0);
}
