#pragma once

// View 3: the page of the book being read, filling the screen, with the toolbar over its top.
// The book (AppState's reading EAN) opens on a thread of its own; from then on every engine
// call runs on the user-interface thread. Pages turn by taps or flicks as the PageTurnGesture
// setting says, optionally with a slide; links are followed in full screen; the slider jumps.
//
// The reading position is never lost: it is restored when the book has loaded, saved (once it
// moved) when a page has stayed on screen for kPositionDwellMs, before the reload that follows
// a synchronisation, and when the view goes. A view that never restored a position saves none.
//
// The auto-hide countdown runs on a thread that waits on the system activity event; when
// kAutoHideMs pass without input it posts WM_AUTO_HIDE_DUE, and the view itself tries the
// switch to full screen. No other thread ever calls into the view.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/bitmap_buffer.h"
#include "host/dib_surface.h"
#include "host/quillet.h"
#include "platform/base/event.h"
#include "platform/base/thread.h"
#include "shell/frame_animator.h"
#include "shell/reader_toolbar.h"
#include "shell/view_base.h"

class CViewReader : public CViewBase {
public:
    // Load thread to view, posted: the book could not be opened.
    static constexpr UINT WM_DOCUMENT_LOAD_FAILED = 5025;
    // Auto-hide thread to view, posted: the countdown ran out.
    static constexpr UINT WM_AUTO_HIDE_DUE = 5026;

    static constexpr DWORD kAutoHideMs = 5000;
    // How long a page stays on screen before its position is stored.
    static constexpr UINT kPositionDwellMs = 3000;
    static constexpr UINT_PTR kSlideTimer = 1;
    static constexpr UINT_PTR kDwellTimer = 2;

    // A rectangle of the slide: where it goes on the screen and where it comes from.
    struct SlideRect {
        int x = 0, y = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
    };

    // The part of a slide rectangle that lies on a screen of `width` x `height` and inside its
    // source bitmap (of the screen's size); false when nothing of it is left to copy.
    static bool ClampToScreen(SlideRect& rect, int width, int height);

    CViewReader();
    ~CViewReader() override;

    int GetViewId() const override { return VIEW_READER; }
    // Opens the book; again after a synchronisation, when the reload is needed (the stored
    // position or the book's file changed).
    void OnViewCreated() override;
    LRESULT OnEraseBkgnd(HDC dc) override;

    // Turns the page: 1 and 4 forward, 2 and 3 back (the slide direction follows).
    void PageTurn(int d);
    // Switches full-screen reading; false when the view is hidden, a slide runs or a switch is
    // under way.
    bool SetFullScreen(bool on, bool tryOnly);
    // Jumps to the page of the slider's position.
    void GoToPage();

    // What the view shows, for the program's tests.
    bool IsDocumentOpen() const { return m_bDocumentOpen.load(); }
    bool IsLoading() const { return m_loadThread.Running(); }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsSliding() const { return m_animator.IsRunning(); }
    const std::wstring& MessageText() const { return m_messageText; }
    const SlideRect& OldPageRect() const { return m_oldRect; }
    const SlideRect& NewPageRect() const { return m_newRect; }
    emh::Quillet& Wrapper() { return m_wrapper; }
    emh::DibSurface& Surface() { return m_surface; }
    CReaderToolbar& Toolbar() { return m_toolbar; }
    // The countdown is waiting for kAutoHideMs without input, and how often it began to.
    bool IsAutoHideArmed() const { return m_bAutoHideArmed.load(); }
    int AutoHideArms() const { return m_nAutoHideArms.load(); }

protected:
    LPCWSTR WindowClassName() const override { return L"TQViewReader"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    // The slide's pump, handing its steps to the view.
    class SlideAnimator : public CFrameAnimator {
    public:
        explicit SlideAnimator(CViewReader& view) : m_view(view) {}

    protected:
        bool Tick() override { return m_view.AnimationTick(); }
        void Finished() override { m_view.AnimationFinished(); }

    private:
        CViewReader& m_view;
    };

    void OnCreate(HWND hwnd);
    void OnSize();
    void OnPaint();
    void OnGesture(WPARAM wParam, LPARAM lParam);
    void OnTap(int x, int y);
    void OnFlick(DWORD direction);
    void OnDocumentLoaded();
    void OnDocumentLoadFailed();
    void OnRenderError();
    // The book's screens are all laid out: the slider and the page text take the count.
    void OnLayoutDone();
    void OnBackKey();
    bool OnCommand(UINT id);

    void StartLoad();
    void LoadBook();
    void RenderPage();
    // Lays the book out for the screen's size again and shows the page there.
    void Relayout();
    void RefreshSlider();
    void ShowMenuBar(bool show);
    void ToggleFullScreen();
    // The engine may answer only once the book is open and no load runs.
    bool EngineReady() const;
    // The height of what lies above the view on the screen (0 in full screen).
    int PageOffset() const;

    bool AnimationTick();
    void AnimationFinished();

    // A page is on screen now: its position is stored once it has stayed there a while.
    void PageShown();
    void SavePositionIfMoved();
    bool BookFileChanged() const;

    void AutoHideThreadProc();

    SlideAnimator m_animator{*this};
    emh::Quillet m_wrapper;
    emh::DibSurface m_surface;
    std::unique_ptr<CBitmapBuffer> m_oldPage;
    platform::Thread m_loadThread;
    int m_nSlideStep = 0;
    SlideRect m_oldRect;
    SlideRect m_newRect;
    std::atomic<bool> m_bDocumentOpen{false};
    bool m_bFullScreen = false;
    CReaderToolbar m_toolbar;
    std::wstring m_messageText;

    // The book this view opened, and what it knows of its stored position.
    std::string m_ean;
    std::string m_bookPath;
    std::int64_t m_fileStamp = 0;  // written by the load thread before it posts
    bool m_bRestored = false;
    std::string m_savedPosition;  // as stored
    std::string m_savedShownAs;   // the bookmark of the screen the stored position shows

    platform::Thread m_autoHideThread;
    platform::Event m_wakeEvent;
    platform::Event m_activityEvent;
    std::atomic<bool> m_bStopAutoHide{false};
    std::atomic<bool> m_bAutoHideArmed{false};
    std::atomic<int> m_nAutoHideArms{0};
    std::atomic<HWND> m_hWndPost{nullptr};
    // A full-screen switch is under way (the frame's resize comes back into the view).
    bool m_bSwitching = false;
};
