#pragma once

// Reading the small XML replies of the account and delivery services with libxml2's text
// reader over memory (no network access, no entity expansion, no error reports).

#include <string>
#include <string_view>

#include "store/result_code.h"

// True when the reply does not sign the user in. Only a well-formed reply with a "data"
// element (carrying an attribute) whose text is "1", and no "error" element anywhere, signs in:
// an empty body, a page that is not XML (a captive portal), a data of 0 and an error document
// without an "error" element are all refusals.
bool checkSignInReply(std::string_view reply);

// The service error document: the first "response" element; when its "type" is "error", its
// "code", "message" and "detailcode" attributes (a missing one gives ""). The outputs are
// cleared first. RC_OK, or 1012 when no reader could be created.
ResultCode parseErrorResponse(std::string_view reply, std::string& code, std::string& message,
                              std::string& detailcode);
