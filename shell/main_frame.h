#pragma once

// The program's one top-level window: the tab bar at the top, the busy overlay at the bottom
// and exactly one view between them. It shows the splash while the start-up thread signs in,
// switches views on request with a back stack, switches between normal and full-screen layout,
// shows the progress of sign-in, synchronisation and downloads, and reacts to what the session
// server posts. Views never call each other: they send or post the frame the private messages
// of shell/frame_messages.h.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/busy_indicator.h"
#include "controls/tab_bar.h"
#include "platform/base/thread.h"
#include "platform/win/window_impl.h"
#include "shell/busy_status.h"
#include "shell/frame_messages.h"
#include "store/store_open_status.h"

class CViewBase;

// The frame window; target of every view-to-frame message.
extern HWND g_hMainFrame;
// Height in pixels of a soft-key menu bar, measured when the frame is created.
extern int g_nMenuBarHeight;
// The program's window has the desktop's focus.
extern bool g_bAppActive;

class CMainFrame : public platform::WindowImpl {
public:
    static constexpr UINT_PTR kSplashTimer = 1000;
    static constexpr UINT kSplashMs = 4000;
    static constexpr UINT kQuickSplashMs = 500;
    // How long the frame waits for the start-up thread's sign-in to give up at shutdown.
    static constexpr DWORD kStartupJoinMs = 5000;

    CMainFrame();
    // Deletes the current view, destroys the window, joins the start-up thread.
    ~CMainFrame() override;

    // Creates the frame as a top-level window with the program's title.
    HWND CreateFrame();

    void SwitchView(int viewId);
    void SelectTabForView(int viewId);
    void SetFullScreen(bool on);
    void UpdateLayout(bool force);
    void ShowBusy(int status);

    CViewBase* GetView() const { return m_pView.get(); }
    int GetViewId() const;
    int GetStatus() const { return m_status; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsSplashShowing() const { return m_bSplash; }
    const std::vector<int>& GetBackStack() const { return m_backStack; }
    CTabBar& TabBar() { return m_tabBar; }
    CBusyIndicator& BusyOverlay() { return m_busy; }
    // Waits, bounded, for the start-up thread (tests and shutdown).
    bool WaitForStartup(DWORD ms);

protected:
    LPCWSTR WindowClassName() const override;
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    // The activities the overlay can show, each with its own flag: a download that starts
    // during a synchronisation must not make the end of either one forget the other.
    enum Activity { kSigningIn = 0, kSyncing, kDownloading, kActivityCount };

    LRESULT OnCreate();
    void OnStartSplash();
    void OnTimer(UINT_PTR id);
    void OnEraseBkgnd(HDC dc);
    void OnSwitchView(int viewId);
    void OnPushView(int viewId);
    void OnBack();
    void OnTabCommand(UINT command);
    void OnStatus(int status);
    void OnSyncStatus(WPARAM wParam, LPARAM lParam);
    void OnDownloadStatus(WPARAM wParam, LPARAM lParam);
    void OnUpdateCheckResult(WPARAM wParam);
    void OnSetFocus();
    void OnActivate(WPARAM wParam);

    // Sets one activity's flag; the status is the highest activity still on.
    void SetActivity(Activity activity, bool on);
    void ApplyStatus();
    void ReportFailedSync(WPARAM wParam, LPARAM lParam);
    // A library that did not open healthy is told at once; the file is left as it is.
    void ReportStoreOpenResult(StoreOpenStatus status);

    void StartupThreadProc(const platform::StopToken& token);

    CTabBar m_tabBar;
    CBusyIndicator m_busy;
    bool m_bFullScreen = false;
    bool m_bSplash = false;
    bool m_bTabsLaidOut = false;
    std::unique_ptr<CViewBase> m_pView;
    platform::Thread m_startupThread;
    std::wstring m_statusText;
    std::vector<int> m_backStack;
    bool m_activities[kActivityCount] = {};
    int m_status = BUSY_NONE;
    // A synchronisation ended while a download ran: the view shows what it brought once the
    // download band has gone, not while it shows.
    bool m_bRefreshAfterDownload = false;
};

// The view object for an id (null for an id outside 1 to 7).
std::unique_ptr<CViewBase> CreateViewForId(int viewId);
