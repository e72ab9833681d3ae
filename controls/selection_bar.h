#pragma once

// What the tab bar and the segment selector share: a row of items painted into one back
// buffer, one of them selected. A tap selects and reports at once; Left and Right step round
// the row, and from the first such key on a selection is reported once, 300 ms after the last.
// Up and Down post WM_FOCUS_LEAVE_BAR to the parent. The parent hears WM_SELECTION_CHANGED
// with the item's value.

#include "controls/bitmap_buffer.h"
#include "platform/win/window_impl.h"

class CSelectionBar : public platform::WindowImpl {
public:
    // Moves the selection one item back or on, wrapping round, as Left and Right do.
    void SelectPrevious();
    void SelectNext();

    // Sizes the bar to the screen's width (again only when that changed, unless `force`),
    // repaints it and fits the window's height to it.
    void Layout(bool force);

    int GetSelectedIndex() const { return m_nSelected; }
    int GetBarHeight() const { return m_nBarHeight; }
    const CBitmapBuffer& GetBackBuffer() const { return m_buffer; }

protected:
    // A tap the bar does not take at all (not even the focus).
    static constexpr int kIgnoreTap = -2;

    virtual int ItemCount() const = 0;
    virtual WPARAM ItemValue(int index) const = 0;
    virtual void PaintItem(int index, bool selected) = 0;
    // Selects the item and reports it.
    virtual void SelectItem(int index) = 0;
    // The item under a tap at `lParam`, -1 for none, or kIgnoreTap.
    virtual int HitTest(LPARAM lParam) const = 0;
    // Sets the bar's height and its items' places for a screen `screenWidth` wide.
    virtual void PlaceItems(int screenWidth) = 0;
    // Paints the whole bar into the back buffer.
    virtual void PaintBar();

    // Paints the selection moved from the selected item to `index` and asks for a repaint.
    void MoveSelection(int index);

    // Reports the item's value now, or after the key delay once keys have been used.
    void Notify(int index);

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    CBitmapBuffer m_buffer;
    int m_nSelected = 0;
    int m_nBarHeight = 0;

private:
    static constexpr UINT_PTR kNotifyTimer = 1000;
    static constexpr UINT kNotifyDelayMs = 300;

    void SelectByKey(int index);

    bool m_bKeyNavigation = false;
};
