#pragma once

// The five kinds of CImageButton; they differ only in what they paint over the frame.

#include <string>

#include "controls/image_button.h"

// Kind 0: the text.
class CPlainButton : public CImageButton {
public:
    int GetKind() const override { return 0; }
    void DrawContent(HDC dc, const RECT& rect) override;
};

// Kind 1: the text, and a picture (the chevron unless set) at the right edge. A text format
// with DT_WORDBREAK wraps the text word by word, closing the last line with "...".
class CIconButton : public CImageButton {
public:
    static constexpr UINT kDefaultImage = 3025;

    int GetKind() const override { return 1; }
    void DrawContent(HDC dc, const RECT& rect) override;
    void SetImageId(UINT id) { m_nImageId = id; }
    UINT GetImageId() const { return m_nImageId; }

private:
    UINT m_nImageId = kDefaultImage;
};

// Kind 2: the label in the left half, the value right-aligned in its own colour and font, the
// chevron at the right edge.
class CValueButton : public CImageButton {
public:
    CValueButton();

    int GetKind() const override { return 2; }
    void DrawContent(HDC dc, const RECT& rect) override;
    // Null means empty. Repaints.
    void SetValue(const wchar_t* value);
    const std::wstring& GetValue() const { return m_value; }

private:
    std::wstring m_value;
    COLORREF m_valueColour = RGB(170, 130, 103);
    HFONT m_hValueFont = nullptr;
};

// Kinds 3 and 4 share the flag: checked for a toggle, selected for an option.
class CCheckableButton : public CImageButton {
public:
    // Repaints.
    void SetChecked(bool checked);
    bool IsChecked() const { return m_bChecked; }

protected:
    // Draws `image` (when it has a picture) at the right edge, centred vertically, then the
    // text as a plain button does.
    void DrawMarkAndText(HDC dc, const RECT& rect, UINT image);

private:
    bool m_bChecked = false;
};

// Kind 3: the text and a check box, ticked or not.
class CToggleButton : public CCheckableButton {
public:
    int GetKind() const override { return 3; }
    void DrawContent(HDC dc, const RECT& rect) override;
};

// Kind 4: the text and, when selected, a mark. The option text belongs to the option picker.
class COptionButton : public CCheckableButton {
public:
    int GetKind() const override { return 4; }
    void DrawContent(HDC dc, const RECT& rect) override;
    void SetOptionText(const std::wstring& text) { m_optionText = text; }
    const std::wstring& GetOptionText() const { return m_optionText; }

private:
    std::wstring m_optionText;
};
