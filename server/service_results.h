#pragma once

// The error codes of the delivery service, and the text that tells the user what each result
// means.

#include <string>

#include "server/http_client.h"
#include "store/result_code.h"

// Errors that the delivery service reports in its error document.
inline constexpr ResultCode RC_DELIVERY_FAILED = 2001;
inline constexpr ResultCode RC_DELIVERY_LIMIT_REACHED = 2003;
inline constexpr ResultCode RC_DELIVERY_SIGN_IN_AGAIN = 2073;
inline constexpr ResultCode RC_DELIVERY_ACCOUNT_LOCKED = 2074;
inline constexpr ResultCode RC_DELIVERY_BAD_REQUEST = 2075;
inline constexpr ResultCode RC_DELIVERY_NOT_PURCHASED = 2076;
inline constexpr ResultCode RC_DELIVERY_FORMAT_UNAVAILABLE = 2078;
inline constexpr ResultCode RC_DELIVERY_NOT_RELEASED = 2079;
inline constexpr ResultCode RC_DELIVERY_SERVICE_ERROR = 2080;
inline constexpr ResultCode RC_DELIVERY_ITEM_UNAVAILABLE = 2081;
inline constexpr ResultCode RC_DELIVERY_NOT_IN_LIBRARY = 2082;

// A sentence for the user; "" for RC_OK, and a general text for a code without one of its own.
std::string ResultCodeText(ResultCode result);
