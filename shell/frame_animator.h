#pragma once

// The page-turn slide's pump: after Trigger it calls Tick at once and then every kTickMs
// (25 times a second) until Tick answers that the run is over, then Finished. It runs on a
// timer of its owner's window, so every tick happens on the user-interface thread: a tick
// repaints the view at once, which only that thread can do without waiting for it, and Stop
// can end a run at any moment without having to join a thread that may be waiting for the
// very thread that stops it.
//
// The owner forwards WM_TIMER to OnTimer. Tick and Finished may repaint but must not destroy
// the owner.

#include "platform/win/win_defs.h"

class CFrameAnimator {
public:
    static constexpr UINT kTickMs = 40;
    static constexpr UINT_PTR kDefaultTimerId = 0x5A1D;

    CFrameAnimator() = default;
    // Stops a run in progress (without Finished).
    virtual ~CFrameAnimator();
    CFrameAnimator(const CFrameAnimator&) = delete;
    CFrameAnimator& operator=(const CFrameAnimator&) = delete;

    // Ties the pump to the window whose timer `timerId` drives it. Nothing while it is tied
    // to a window already.
    void Start(HWND window, UINT_PTR timerId = kDefaultTimerId);
    // Begins a run: the first tick comes at once, inside this call. Nothing before Start or
    // while a run is in progress.
    void Trigger();
    // Ends a run at once, without Finished, and unties the pump; a later Start ties it again.
    void Stop();
    bool IsRunning() const { return m_bRunning; }

    // True when the timer was the pump's (it then ran a tick).
    bool OnTimer(UINT_PTR id);

    void SetDirection(int direction) { m_nDirection = direction; }
    int GetDirection() const { return m_nDirection; }

protected:
    // One step of the run; true when the run is over.
    virtual bool Tick() = 0;
    // After the last tick of a run that was not stopped.
    virtual void Finished() = 0;

private:
    void RunTick();

    bool m_bRunning = false;
    int m_nDirection = 0;
    HWND m_hWnd = nullptr;
    UINT_PTR m_nTimerId = 0;
};
