#pragma once

// Plain integer results shared by the store, the session server and the user interface. The
// delivery service's own error codes are in server/service_results.h.

using ResultCode = int;

inline constexpr ResultCode RC_OK = 1000;
// The service refused: a sign-in error, or sync status 401.
inline constexpr ResultCode RC_AUTH_FAILED = 1002;
// Storing the account was refused: another account is registered, or the credentials could
// not be kept safely.
inline constexpr ResultCode RC_STORE_REFUSED = 1003;
// No registered device record, or no HTTP client.
inline constexpr ResultCode RC_NOT_REGISTERED = 1004;
inline constexpr ResultCode RC_PRODUCT_NOT_FOUND = 1005;
inline constexpr ResultCode RC_INVALID_ARGUMENT = 1007;
// A database error, or a table id out of range.
inline constexpr ResultCode RC_DB_ERROR = 1008;
// A local change that the sync journal's coalescing rules absorbed or refused.
inline constexpr ResultCode RC_CHANGE_DROPPED = 1010;
inline constexpr ResultCode RC_SYNC_BUSY = 1011;
inline constexpr ResultCode RC_XML_READER_FAILED = 1012;
inline constexpr ResultCode RC_HTTP_REDIRECTION = 1014;   // status 3xx
inline constexpr ResultCode RC_HTTP_CLIENT_ERROR = 1015;  // status 4xx
inline constexpr ResultCode RC_HTTP_SERVER_ERROR = 1016;  // status 5xx and above
// A network call failed, or its reply was cut short or unreadable.
inline constexpr ResultCode RC_NETWORK_ERROR = 1017;
// Ours: a write on this device failed for want of space (the disk or the user's quota is full).
inline constexpr ResultCode RC_NO_SPACE = 1018;
// Ours: a service address that is not HTTPS, refused before anything is sent (the sign-in would
// carry the e-mail address and password in clear).
inline constexpr ResultCode RC_INSECURE_SERVICE = 1019;
