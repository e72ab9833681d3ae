#pragma once

// The private window messages with which the session server reports queued work. They are
// posted, never sent.

#include "platform/win/win_defs.h"

// wParam 1 progress (Started, Sending, Received); 2 finished; -1 the synchronisation failed
// without reporting its end; REQUEST_GAVE_UP. lParam: with 2 and -1 the synchronisation's
// ResultCode (RC_OK only when the library is up to date; RC_AUTH_FAILED refused, 1014 to 1016
// the service failed, RC_NETWORK_ERROR cut short, RC_NO_SPACE no room left on the disk for
// the library, RC_SYNC_BUSY, RC_NOT_REGISTERED, ...), else 0.
inline constexpr UINT WM_SYNC_STATUS = 2030;
// wParam 1 download started; REQUEST_GAVE_UP; else the status in the low 16 bits (0 done or
// no product, 2 present or failed) and the ResultCode in the high 16 bits. lParam the id of the
// download record, which holds the EAN and the error text (TQServer::TakeDownloadError).
inline constexpr UINT WM_DOWNLOAD_STATUS = 2037;
// wParam 1 a newer version is available (TQServer::GetUpdateUrl), 0 none, REQUEST_GAVE_UP.
inline constexpr UINT WM_UPDATE_CHECK_RESULT = 2038;

// A request dropped after its fourth attempt without a connection.
inline constexpr WPARAM REQUEST_GAVE_UP = 99;

// The final download status as posted: status | result << 16.
inline constexpr WPARAM DownloadStatusParam(int status, int result) {
    return static_cast<WPARAM>(static_cast<unsigned>(status) |
                               (static_cast<unsigned>(result) << 16));
}
