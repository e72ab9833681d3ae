#pragma once

// One HTTP exchange on libcurl, driven by its reader: Start returns once the reply's headers
// are in, Read pulls the body as the caller asks for it. Driving libcurl's multi interface
// from the calling thread keeps the WinInet call shapes (send, then read in chunks) without a
// thread per request, and holds at most a few network buffers of body in memory.

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/base/win_types.h"
#include "platform/inet/reply_headers.h"

namespace platform::inet {

struct TransferOptions {
    std::string url;
    std::string verb = "GET";
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    bool post = false;
    bool followRedirects = true;
    // The exact target of the request line ("/path?query"); libcurl's own when empty. Only
    // used without redirects, which would otherwise all go to this target.
    std::string requestTarget;
    bool directAccess = false;
    std::string agent;
    DWORD connectTimeoutMs = 60000;
    DWORD receiveTimeoutMs = 30000;
    Event abortEvent;  // invalid for none
};

class Transfer {
public:
    explicit Transfer(TransferOptions options);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends the request and waits for the final reply's headers. False with *error set when
    // the exchange failed before them.
    bool Start(DWORD* error);
    // Copies up to `size` body bytes; *read 0 with true at the end of a complete body. False
    // with *error when the body was cut short, timed out or was aborted.
    bool Read(void* buffer, DWORD size, DWORD* read, DWORD* error);

    long status() const { return reply_.status(); }
    // The last value of a reply header (name without case), if the reply has it.
    std::optional<std::string> Header(const std::string& name) const;

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    // Lets libcurl work until `done()` holds or the transfer ends. False with *error when it
    // ended in failure, was aborted or went silent for longer than the receive time-out.
    template <typename Done>
    bool Pump(Done done, DWORD* error);

    TransferOptions options_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    bool added_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    ReplyHeaders reply_;
    std::string pending_;  // body bytes not yet read
    size_t pendingOffset_ = 0;
    std::int64_t lastActivityMs_ = 0;
    curl_off_t uploadedBytes_ = 0;
};

}  // namespace platform::inet
