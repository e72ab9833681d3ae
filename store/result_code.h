#pragma once

// Plain integer results shared by the store, the session server and the user interface.

using ResultCode = int;

inline constexpr ResultCode RC_OK = 1000;
inline constexpr ResultCode RC_AUTH_FAILED = 1002;
inline constexpr ResultCode RC_NOT_REGISTERED = 1004;
inline constexpr ResultCode RC_DB_ERROR = 1008;
// A local change that the sync journal's coalescing rules absorbed or refused.
inline constexpr ResultCode RC_CHANGE_DROPPED = 1010;
inline constexpr ResultCode RC_SYNC_BUSY = 1011;
inline constexpr ResultCode RC_NETWORK_ERROR = 1017;
