// libFuzzer target: the replies of the account service (sign-in) and the delivery service
// (its error documents), read with libxml2's text reader over memory.

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/service_reply.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    checkSignInReply(reply);
    std::string code, message, detail;
    parseErrorResponse(reply, code, message, detail);
    return 0;
}
