#pragma once

// The main frame's status strip: a black band with a turning spinner at its left and a white
// line of text. The spinner is one PNG strip (3023) of square frames side by side; while the
// indicator spins, a 100 ms timer of the window advances the frame and has it repainted.
//
// A timer on the user-interface thread replaces a spinner thread of its own: Hide followed at
// once by Show can never leave two spinners or a frozen one, and nothing needs joining.

#include <string>

#include "controls/image.h"
#include "platform/win/window_impl.h"

class CBusyIndicator : public platform::WindowImpl {
public:
    static constexpr UINT kFrameIntervalMs = 100;

    CBusyIndicator() = default;
    ~CBusyIndicator() override;

    // Sets the text (null: empty) and whether the spinner turns; shows the window when hidden.
    // It does not repaint: a visible band shows a new text at its next repaint.
    void Show(const wchar_t* text, bool spin);
    // Stops the spinner, releases the strip and hides the window.
    void Hide();

    int GetFrame() const { return m_nFrame; }
    int GetFrameCount() const { return m_nFrameCount; }
    bool IsSpinning() const { return m_bSpinning; }
    bool IsTimerRunning() const { return m_bTimer; }
    const std::wstring& GetText() const { return m_text; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQBusyIndicator"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static constexpr UINT_PTR kSpinTimer = 1;

    void Tick();
    void Paint(HDC dc);
    void StopTimer();

    CImage m_spinner;
    int m_nFrameCount = 0;
    int m_nFrame = 0;
    bool m_bSpinning = false;
    bool m_bTimer = false;
    std::wstring m_text;
};
