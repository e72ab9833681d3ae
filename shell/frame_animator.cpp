/*
 * Drives Tick from its owner's timer. Trigger starts the timer and runs the first tick. Each later
 * WM_TIMER routed through OnTimer runs another tick, and RunTick kills the timer and calls
 * Finished once Tick reports the end.
 */
#include "shell/frame_animator.h"

#include "platform/win/win.h"

CFrameAnimator::~CFrameAnimator() {
    Stop();
}

void CFrameAnimator::Start(HWND window, UINT_PTR timerId) {
    if (m_hWnd) {
        return;
    }
    m_hWnd = window;
    m_nTimerId = timerId;
}

void CFrameAnimator::Trigger() {
    if (!m_hWnd || m_bRunning) {
        return;
    }
    m_bRunning = true;
    SetTimer(m_hWnd, m_nTimerId, kTickMs, nullptr);
    RunTick();
}

void CFrameAnimator::Stop() {
    if (m_hWnd && m_bRunning) {
        KillTimer(m_hWnd, m_nTimerId);
    }
    m_bRunning = false;
    m_hWnd = nullptr;
}

bool CFrameAnimator::OnTimer(UINT_PTR id) {
    if (!m_hWnd || id != m_nTimerId) {
        return false;
    }
    if (m_bRunning) {
        RunTick();
    } else {
        KillTimer(m_hWnd, m_nTimerId);
    }
    return true;
}

void CFrameAnimator::RunTick() {
    // If Tick itself called Stop, the run is no longer marked running, so Finished is skipped.
    if (!Tick() || !m_bRunning) {
        return;
    }
    KillTimer(m_hWnd, m_nTimerId);
    m_bRunning = false;
    Finished();
}
