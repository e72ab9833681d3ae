#pragma once

// The program's private window messages: between the session server, the document host, the
// controls, the main frame and the views. Their numbers are fixed. "Sent" is SendMessage,
// "posted" PostMessage; lParam is 0 unless said otherwise. The messages that a lower layer
// posts are defined there and only gathered here.

#include "controls/control_messages.h"  // WM_SELECTION_CHANGED 2026 (and 2025)
#include "host/render_error_notice.h"   // WM_RENDER_ERROR 2041, WM_LAYOUT_DONE 5027
#include "platform/win/win_defs.h"
#include "server/image_downloader.h"  // WM_IMAGE_READY 2029
#include "server/server_messages.h"   // WM_SYNC_STATUS 2030, WM_DOWNLOAD_STATUS 2037,
                                      // WM_UPDATE_CHECK_RESULT 2038, REQUEST_GAVE_UP

// Frame to itself, posted once at creation. Starts the splash.
inline constexpr UINT WM_START_SPLASH = 0x0400 + 1;  // WM_USER + 1

// Reader view to frame, sent. wParam 1 full screen on, 0 off. Result 0.
inline constexpr UINT WM_FULLSCREEN = 2024;

// WM_FOCUS_LEAVE_BAR (2025): tab bar and segment selector to their parent, posted on Up and
// Down; no window acts on it.
// WM_SELECTION_CHANGED (2026): tab bar to frame, sent, wParam the tab command 9001 to 9004;
// segment selector to the library view, sent, wParam the segment 0 to 2.
// WM_IMAGE_READY (2029): cover downloader to the window that asked, posted, wParam the
// asker's value (the library passes the row index). The library redraws that row; the details
// view passes it on to its book header.
// WM_SYNC_STATUS (2030): session server to the window that queued the sync (the frame),
// posted; wParam 1 progress, 2 finished, -1 failed, REQUEST_GAVE_UP. The frame forwards it to
// the library view.

// Start-up thread to frame (posted), frame to itself (sent). wParam a BusyStatus. Result 0.
inline constexpr UINT WM_SHOW_STATUS = 2031;

// Views to frame, posted. wParam a ViewId. Clears the back stack, selects the view's tab and
// switches to it.
inline constexpr UINT WM_SWITCH_VIEW = 2032;

// Frame to the new view, posted right after creating it. The view runs
// CViewBase::OnViewCreated.
inline constexpr UINT WM_VIEW_CREATED = 2034;

// The pan gesture's animation to a scrolling panel (settings panel, details view, dialogs),
// posted by the system; the owner hands it to its CPanScroller.
inline constexpr UINT WM_PAN_SCROLL = 2035;

// Views to frame, sent. Result: the frame's BusyStatus (non-zero while signing in,
// synchronising or downloading).
inline constexpr UINT WM_QUERY_BUSY = 2036;

// WM_DOWNLOAD_STATUS (2037): session server to the window that queued the download (the
// frame), posted; wParam 1 started, REQUEST_GAVE_UP, else the status in the low 16 bits and
// the ResultCode in the high 16 bits; lParam the download record id (from 1; every final
// status carries one, which the frame takes with TQServer::TakeDownloadError). The frame
// forwards it to the current view.
// WM_UPDATE_CHECK_RESULT (2038): session server to every window that asked for the check,
// posted; wParam 1 newer version, 0 none, REQUEST_GAVE_UP. The frame and the About dialog
// each act on their own.

// Views to frame, posted. wParam a ViewId. Pushes the current view's id, selects the tab and
// switches.
inline constexpr UINT WM_PUSH_VIEW = 2039;

// Views to frame, posted. Pops the back stack and switches (the library when it is empty).
inline constexpr UINT WM_BACK = 2040;

// WM_RENDER_ERROR (2041): document host to the reader view, posted at most once per document.

// Reader view to frame, posted. Sets g_bRestartRequested and ends the message loop.
inline constexpr UINT WM_RESTART = 2042;

// Library view to itself, posted. Shows the welcome dialog.
inline constexpr UINT WM_SHOW_WELCOME = 3024;

// Reader's load thread to the reader view, posted. The book has opened (or failed to).
inline constexpr UINT WM_DOCUMENT_LOADED = 5024;
